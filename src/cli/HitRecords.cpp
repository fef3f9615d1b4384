#include "cli/HitRecords.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace morvane::cli {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";
constexpr unsigned char firstPrintable = 0x20;
constexpr unsigned char deleteCharacter = 0x7f;
// Room for one record's architectures and separators, to size the text once.
constexpr std::size_t typicalArchsLength = 16;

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

// A path on one line that a reader can take apart again: a backslash and every control
// character are written as backslash escapes, every other byte as it is.
void appendEscapedPath(std::string& out, std::string_view path) {
    std::size_t plainFrom = 0;  // bytes from here on are appended as a run
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        const auto byte = static_cast<unsigned char>(c);
        const char letter = escapeLetter(c);
        if (!letter && byte >= firstPrintable && byte != deleteCharacter) continue;
        out.append(path, plainFrom, i - plainFrom);
        plainFrom = i + 1;
        out += '\\';
        if (letter) {
            out += letter;
        } else {
            out += 'x';
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0xf];
        }
    }
    out.append(path, plainFrom);
}

}  // namespace

std::string hitRecords(const HitBlock& hits, bool nullTerminated) {
    std::string text;
    std::size_t length = 0;
    for (const auto& hit : hits) length += hit.path.size() + typicalArchsLength;
    text.reserve(length);
    std::vector<std::string_view> archs;
    for (const auto& hit : hits) {
        archs.assign(hit.archs.begin(), hit.archs.end());
        std::sort(archs.begin(), archs.end());
        for (std::size_t i = 0; i < archs.size(); ++i) {
            if (i > 0) text += ", ";
            text += archs[i];
        }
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
