#include "cli/HitRecords.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace morvane::cli {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";
constexpr unsigned char firstPrintable = 0x20;
constexpr unsigned char deleteCharacter = 0x7f;
// Room for one record's architectures and separators, to size the text once.
constexpr std::size_t typicalArchsLength = 16;
// Most files name one or two architectures: that many are sorted in place, more in a list.
constexpr std::size_t archsInPlace = 8;

// The letter of the escapes that have one; 0 for every other byte.
char escapeLetter(char c) {
    switch (c) {
        case '\\':
            return '\\';
        case '\n':
            return 'n';
        case '\t':
            return 't';
        case '\r':
            return 'r';
        default:
            return 0;
    }
}

bool needsEscape(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < firstPrintable || byte == deleteCharacter || c == '\\';
}

// Whether any byte of the word is below `limit` (at most 0x80), or equal to `byte`: the usual
// word-at-a-time tests, exact for the word as a whole.
constexpr std::uint64_t everyByte = 0x0101010101010101;
constexpr std::uint64_t highBits = 0x8080808080808080;
bool hasByteBelow(std::uint64_t word, unsigned limit) {
    return ((word - everyByte * limit) & ~word & highBits) != 0;
}
bool hasByte(std::uint64_t word, unsigned char byte) {
    return hasByteBelow(word ^ (everyByte * byte), 1);
}

// The first byte from `at` on that needs an escape, or `end`: paths are long and seldom hold one,
// so they are looked at a word at a time.
const char* firstToEscape(const char* at, const char* end) {
    std::uint64_t word = 0;
    for (; end - at >= static_cast<std::ptrdiff_t>(sizeof word); at += sizeof word) {
        std::memcpy(&word, at, sizeof word);
        if (hasByteBelow(word, firstPrintable) || hasByte(word, deleteCharacter) ||
            hasByte(word, '\\'))
            break;
    }
    return std::find_if(at, end, needsEscape);
}

void appendEscape(std::string& out, char c) {
    out += '\\';
    if (const char letter = escapeLetter(c)) {
        out += letter;
        return;
    }
    const auto byte = static_cast<unsigned char>(c);
    out += 'x';
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0xf];
}

// A path on one line that a reader can take apart again: a backslash and every control
// character are written as backslash escapes, every other byte as it is.
void appendEscapedPath(std::string& out, std::string_view path) {
    const char* plain = path.data();  // bytes from here on are appended as a run
    const char* const end = plain + path.size();
    for (const char* at = firstToEscape(plain, end); at != end; at = firstToEscape(plain, end)) {
        out.append(plain, at);
        appendEscape(out, *at);
        plain = at + 1;
    }
    out.append(plain, end);
}

void appendJoined(std::string& out, const std::string_view* names, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        out += names[i];
    }
}

// The names sorted ascending, ", " between them; `few` and `many` are room for the sort, kept
// from one record to the next.
void appendArchs(std::string& out, const ArchNames& archs,
                 std::array<std::string_view, archsInPlace>& few,
                 std::vector<std::string_view>& many) {
    const std::size_t count = archs.size();
    if (count > archsInPlace) {
        many.assign(archs.begin(), archs.end());
        std::sort(many.begin(), many.end());
        appendJoined(out, many.data(), count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = archs[i];
        std::size_t at = i;
        for (; at > 0 && name < few[at - 1]; --at) few[at] = few[at - 1];
        few[at] = name;
    }
    appendJoined(out, few.data(), count);
}

}  // namespace

std::string hitRecords(const HitBlock& hits, bool nullTerminated) {
    std::string text;
    std::size_t length = 0;
    for (const auto& hit : hits) length += hit.path.size() + typicalArchsLength;
    text.reserve(length);
    std::array<std::string_view, archsInPlace> fewArchs;
    std::vector<std::string_view> manyArchs;
    for (const auto& hit : hits) {
        appendArchs(text, hit.archs, fewArchs, manyArchs);
        text += '\t';
        if (nullTerminated) {
            text += hit.path;
            text += '\0';
        } else {
            appendEscapedPath(text, hit.path);
            text += '\n';
        }
    }
    return text;
}

}  // namespace morvane::cli
