#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Appends `text` as a JSON string literal. Valid UTF-8 is copied as it is (only '"', '\' and
// control characters are escaped). Every byte that is not part of a valid UTF-8 sequence, such
// as a Latin-1 byte in a file name, is written as the escape of the lone surrogate
// U+DC00 + byte (\udc80 to \udcff), so the file stays valid UTF-8 JSON and JsonReader gives the
// raw byte back. No valid UTF-8 text can contain those code points, so the mapping is
// unambiguous.
void appendJsonString(std::string& out, std::string_view text);

// Appends the shortest decimal text that reads back as exactly `value`; infinities and NaN,
// which JSON cannot express, are written as 0 ("not available").
void appendJsonNumber(std::string& out, double value);

void appendJsonInteger(std::string& out, std::int64_t value);

void appendJsonStringArray(std::string& out, const std::vector<std::string>& strings);

}  // namespace morvane
