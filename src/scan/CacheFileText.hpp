#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace morvane {

// A cache file's own text, for a save of the very state it decodes to: that save writes the text
// again with its date in place of the old one instead of encoding the state. Shared, not copied.
struct CacheFileText {
    std::shared_ptr<const std::string> text;
    std::size_t dateAt = 0;
    std::size_t dateLength = 0;  // of the date's value and the blanks that follow it
};

}  // namespace morvane
