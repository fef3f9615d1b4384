#include "model/JsonReader.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace morvane {

namespace {

constexpr unsigned char firstPrintable = 0x20;
constexpr unsigned highSurrogateFirst = 0xD800;
constexpr unsigned lowSurrogateFirst = 0xDC00;
constexpr unsigned lowSurrogateLast = 0xDFFF;
// Lone low surrogates that stand for one raw byte each (see appendJsonString).
constexpr unsigned byteEscapeFirst = 0xDC80;
constexpr unsigned byteEscapeLast = 0xDCFF;
constexpr unsigned supplementaryBase = 0x10000;

[[nodiscard]] bool isDigit(char c) { return c >= '0' && c <= '9'; }

[[nodiscard]] int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendUtf8(std::string& out, unsigned codePoint) {
    const auto put = [&](unsigned value) { out += static_cast<char>(value); };
    if (codePoint < 0x80) {
        put(codePoint);
    } else if (codePoint < 0x800) {
        put(0xC0 | (codePoint >> 6));
        put(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        put(0xE0 | (codePoint >> 12));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    } else {
        put(0xF0 | (codePoint >> 18));
        put(0x80 | ((codePoint >> 12) & 0x3F));
        put(0x80 | ((codePoint >> 6) & 0x3F));
        put(0x80 | (codePoint & 0x3F));
    }
}

// The bytes that end a run of a string's plain bytes: its closing quote, an escape and the
// control characters, which JSON does not allow unescaped. A table, as strings are most of a
// text and every byte of them is looked at.
constexpr auto endsStringRun = [] {
    std::array<bool, 256> ends{};
    for (unsigned byte = 0; byte < firstPrintable; ++byte) ends[byte] = true;
    ends['"'] = true;
    ends['\\'] = true;
    return ends;
}();

// The position of the first byte from `at` on that ends a run, or the text's size.
std::size_t endOfRun(std::string_view text, std::size_t at) {
    while (at < text.size() && !endsStringRun[static_cast<unsigned char>(text[at])]) ++at;
    return at;
}

}  // namespace

void JsonReader::skipWhitespace() {
    while (at_ < text_.size()) {
        const char c = text_[at_];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
        ++at_;
    }
}

bool JsonReader::consume(char expected) {
    skipWhitespace();
    if (at_ >= text_.size() || text_[at_] != expected) return false;
    ++at_;
    return true;
}

bool JsonReader::consumeLiteral(std::string_view literal) {
    skipWhitespace();
    if (text_.substr(at_, literal.size()) != literal) return false;
    at_ += literal.size();
    return true;
}

bool JsonReader::atArray() {
    skipWhitespace();
    return at_ < text_.size() && text_[at_] == '[';
}

bool JsonReader::atEnd() {
    skipWhitespace();
    return at_ == text_.size();
}

bool JsonReader::skipNull() { return consumeLiteral("null"); }

bool JsonReader::readBool(bool& out) {
    if (consumeLiteral("true")) {
        out = true;
        return true;
    }
    if (consumeLiteral("false")) {
        out = false;
        return true;
    }
    return false;
}

bool JsonReader::readString(std::string& out) {
    out.clear();
    if (!consume('"')) return false;
    for (;;) {
        const std::size_t runStart = at_;
        at_ = endOfRun(text_, at_);
        out.append(text_.data() + runStart, at_ - runStart);
        if (at_ >= text_.size()) return false;
        const char stop = text_[at_++];
        if (stop == '"') return true;
        if (stop != '\\' || !readEscape(out)) return false;
    }
}

bool JsonReader::readStringView(std::string_view& out, std::string& decoded) {
    if (!consume('"')) return false;
    const std::size_t start = at_;
    at_ = endOfRun(text_, at_);
    if (at_ < text_.size() && text_[at_] == '"') {
        out = text_.substr(start, at_ - start);
        ++at_;
        return true;
    }
    at_ = start - 1;  // back to the opening quote, for the reader that decodes
    if (!readString(decoded)) return false;
    out = decoded;
    return true;
}

bool JsonReader::readEscape(std::string& out) {
    if (at_ >= text_.size()) return false;
    switch (text_[at_++]) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            return readUnicodeEscape(out);
        default:
            return false;
    }
}

bool JsonReader::readHex4(unsigned& out) {
    if (text_.size() - at_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexValue(text_[at_++]);
        if (digit < 0) return false;
        out = out * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

bool JsonReader::readUnicodeEscape(std::string& out) {
    unsigned unit = 0;
    if (!readHex4(unit)) return false;
    if (unit >= byteEscapeFirst && unit <= byteEscapeLast) {
        out += static_cast<char>(unit - lowSurrogateFirst);
        return true;
    }
    if (unit >= lowSurrogateFirst && unit <= lowSurrogateLast) return false;
    if (unit < highSurrogateFirst || unit >= lowSurrogateFirst) {
        appendUtf8(out, unit);
        return true;
    }
    unsigned low = 0;
    if (text_.substr(at_, 2) != "\\u") return false;
    at_ += 2;
    if (!readHex4(low) || low < lowSurrogateFirst || low > lowSurrogateLast) return false;
    appendUtf8(out,
               supplementaryBase + ((unit - highSurrogateFirst) << 10) + (low - lowSurrogateFirst));
    return true;
}

bool JsonReader::readDigits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && isDigit(text_[at_])) ++at_;
    return at_ > start;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool JsonReader::readNumberToken(NumberToken& token) {
    skipWhitespace();
    const std::size_t start = at_;
    const auto next = [&] { return at_ < text_.size() ? text_[at_] : '\0'; };
    if (next() == '-') ++at_;
    if (next() == '0')
        ++at_;
    else if (!readDigits())
        return false;
    token.integral = true;
    if (next() == '.') {
        ++at_;
        token.integral = false;
        if (!readDigits()) return false;
    }
    if (next() == 'e' || next() == 'E') {
        ++at_;
        token.integral = false;
        if (next() == '+' || next() == '-') ++at_;
        if (!readDigits()) return false;
    }
    token.text = text_.substr(start, at_ - start);
    return true;
}

bool JsonReader::readNumber(double& out) {
    NumberToken token;
    if (!readNumberToken(token)) return false;
    const char* end = token.text.data() + token.text.size();
    const auto result = std::from_chars(token.text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(out);
}

bool JsonReader::readInteger(std::int64_t& out) {
    NumberToken token;
    if (!readNumberToken(token) || !token.integral) return false;
    const char* end = token.text.data() + token.text.size();
    const auto result = std::from_chars(token.text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end;
}

bool JsonReader::skipValue() {
    skipWhitespace();
    if (at_ >= text_.size()) return false;
    switch (text_[at_]) {
        case '{':
            return readObject([&](std::string_view) { return skipValue(); });
        case '[':
            return readArray([&] { return skipValue(); });
        case '"': {
            std::string decoded;
            std::string_view ignored;
            return readStringView(ignored, decoded);
        }
        case 't':
        case 'f': {
            bool ignored = false;
            return readBool(ignored);
        }
        case 'n':
            return skipNull();
        default: {
            NumberToken ignored;
            return readNumberToken(ignored);
        }
    }
}

bool readJsonStringArray(JsonReader& reader, std::vector<std::string>& out) {
    out.clear();
    return reader.readArray([&] { return reader.readString(out.emplace_back()); });
}

bool readJsonOptionalNumber(JsonReader& reader, double& out, bool& present) {
    present = false;
    if (reader.skipNull()) return true;
    return present = reader.readNumber(out);
}

}  // namespace morvane
