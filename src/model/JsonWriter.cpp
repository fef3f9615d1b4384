#include "model/JsonWriter.hpp"

#include <charconv>
#include <cmath>

namespace morvane {

namespace {

constexpr unsigned char firstNonAscii = 0x80;
constexpr unsigned char firstPrintable = 0x20;
constexpr char hexDigits[] = "0123456789abcdef";

[[nodiscard]] bool isContinuation(unsigned char byte, unsigned char low = 0x80,
                                  unsigned char high = 0xBF) {
    return byte >= low && byte <= high;
}

// Length of the valid UTF-8 sequence starting at text[at] (at least one byte, not ASCII); 0 when
// the byte there does not start one. Rejects overlong forms, surrogates and code points above
// U+10FFFF.
[[nodiscard]] std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t offset) -> unsigned char {
        return at + offset < text.size() ? static_cast<unsigned char>(text[at + offset]) : 0;
    };
    const unsigned char lead = byte(0);
    if (lead >= 0xC2 && lead <= 0xDF) return isContinuation(byte(1)) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return isContinuation(byte(1), low, high) && isContinuation(byte(2)) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return isContinuation(byte(1), low, high) && isContinuation(byte(2)) &&
                       isContinuation(byte(3))
                   ? 4
                   : 0;
    }
    return 0;
}

void appendUnicodeEscape(std::string& out, unsigned codeUnit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hexDigits[(codeUnit >> shift) & 0xF];
}

void appendEscapedAscii(std::string& out, unsigned char byte) {
    switch (byte) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        default:
            appendUnicodeEscape(out, byte);
    }
}

[[nodiscard]] bool needsEscape(unsigned char byte) {
    return byte == '"' || byte == '\\' || byte < firstPrintable;
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
    constexpr unsigned surrogateEscapeBase = 0xDC00;
    out += '"';
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t runEnd = at;
        while (runEnd < text.size()) {
            const auto byte = static_cast<unsigned char>(text[runEnd]);
            if (byte < firstNonAscii) {
                if (needsEscape(byte)) break;
                ++runEnd;
                continue;
            }
            const std::size_t length = utf8SequenceLength(text, runEnd);
            if (length == 0) break;
            runEnd += length;
        }
        out.append(text.data() + at, runEnd - at);
        if (runEnd == text.size()) break;
        const auto byte = static_cast<unsigned char>(text[runEnd]);
        if (byte < firstNonAscii)
            appendEscapedAscii(out, byte);
        else
            appendUnicodeEscape(out, surrogateEscapeBase + byte);
        at = runEnd + 1;
    }
    out += '"';
}

void appendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) value = 0;
    // "-0" would read back as the integer 0 in readers that keep integral text as integers.
    if (value == 0 && std::signbit(value)) {
        out += "-0.0";
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendJsonInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendJsonStringArray(std::string& out, const std::vector<std::string>& strings) {
    out += '[';
    for (std::size_t i = 0; i < strings.size(); ++i) {
        if (i > 0) out += ',';
        appendJsonString(out, strings[i]);
    }
    out += ']';
}

}  // namespace morvane
