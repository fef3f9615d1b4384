#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::plainxml {

// The text forms of plist values as libplist reads them, narrowed to the plain forms that signing
// tools write; absent (or false) for anything else.

// What libplist passes over between elements; anything else there is refused here.
[[nodiscard]] inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text of a key or string with its entities replaced; absent for an empty text or any other
// use of "&".
[[nodiscard]] std::optional<std::string> decodedText(std::string_view raw);

// Into `bytes`, emptied first; false for anything but runs of base64 or for no data at all.
[[nodiscard]] bool decodeData(std::string_view text, std::vector<std::byte>& bytes);
[[nodiscard]] std::optional<std::vector<std::byte>> decodedData(std::string_view text);

// An integer in plain decimal, as strtoull reads it with base 0 (a leading 0 would be octal).
[[nodiscard]] std::optional<std::uint64_t> decodedInteger(std::string_view raw);

// Digits with an optional fraction, read by strtod as libplist's atof reads it; finite only.
[[nodiscard]] std::optional<double> decodedReal(std::string_view raw);

}  // namespace morvane::plainxml
