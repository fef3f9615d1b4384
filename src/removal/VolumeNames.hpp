#pragma once

#include <string>
#include <string_view>

namespace morvane {

// The form in which the Mac's volumes compare names: canonical decomposition and case folding,
// so "Ä" (either spelling) and "ä" give one key. Two names with one key cannot sit side by side
// in one folder there. Bytes that are not UTF-8 fold like U+FFFD, which can only make more
// names look alike, never fewer.
[[nodiscard]] std::string volumeNameKey(std::string_view name);

}  // namespace morvane
