#pragma once

#include <string_view>

namespace morvane {

// True when the bytes are well-formed UTF-8 as a whole: no stray or missing continuation bytes,
// no overlong forms, no surrogates, nothing above U+10FFFF. An empty text is valid.
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

}  // namespace morvane
