#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Full lower-casing as far as it can matter to our ASCII rules: ASCII letters, plus the two
// non-ASCII letters whose lower case contains an ASCII letter (KELVIN SIGN -> "k",
// LATIN CAPITAL LETTER I WITH DOT ABOVE -> "i" + COMBINING DOT ABOVE). Other bytes are kept.
[[nodiscard]] std::string lowercased(std::string_view text);
// lowercased(text) == lowered, without making the lower-cased text.
[[nodiscard]] bool lowercasedEquals(std::string_view text, std::string_view lowered);

// The non-empty pieces of text split on "/".
[[nodiscard]] std::vector<std::string_view> pathComponents(std::string_view path);

[[nodiscard]] std::string joined(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace morvane
