#pragma once

#include <cstddef>
#include <string_view>

namespace morvane {

// True when the bytes are well-formed UTF-8 as a whole: no stray or missing continuation bytes,
// no overlong forms, no surrogates, nothing above U+10FFFF. An empty text is valid.
[[nodiscard]] bool isValidUtf8(std::string_view bytes);

// Length of the well-formed sequence of two to four bytes that starts at text[at]; 0 when the
// byte there does not start one (ASCII included).
[[nodiscard]] std::size_t utf8SequenceLength(std::string_view text, std::size_t at);

}  // namespace morvane
