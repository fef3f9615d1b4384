#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane::cli {

// Text for one terminal line: every control character and every byte that is not part of valid
// UTF-8 becomes "?", so a file name can neither move the cursor nor send escape sequences.
[[nodiscard]] std::string printable(std::string_view text);

// The columns a printable text takes on a terminal: wide (East Asian wide and full-width)
// characters take two, combining marks and format characters none, every other character one.
[[nodiscard]] std::size_t displayWidth(std::string_view text);

// The printable text cut to at most `columns` columns by replacing its middle with "…", so both
// the start and the end of a path stay readable. Never splits a character.
[[nodiscard]] std::string shortenedInTheMiddle(std::string_view text, std::size_t columns);

// The printable text cut at its end to at most `columns` columns.
[[nodiscard]] std::string cutToWidth(std::string_view text, std::size_t columns);

}  // namespace morvane::cli
