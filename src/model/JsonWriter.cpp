#include "model/JsonWriter.hpp"

#include <charconv>
#include <cmath>

#include "model/Utf8.hpp"

namespace morvane {

namespace {

constexpr unsigned char firstNonAscii = 0x80;
constexpr unsigned char firstPrintable = 0x20;
constexpr char hexDigits[] = "0123456789abcdef";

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
