#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A pull reader over one JSON text, without a document tree. Numbers are converted from their
// exact text (std::from_chars), so every double written by appendJsonNumber reads back bit for
// bit. Strings undo the surrogate escapes of appendJsonString (\udc80 to \udcff become the raw
// bytes 0x80 to 0xff); any other unpaired surrogate is an error. Raw bytes of 0x80 and above in
// the text are kept as they are. Every read skips leading whitespace and returns false on a
// syntax error or a value of another type, after which the reader is not to be used again.
class JsonReader {
  public:
    // How deeply arrays and objects may nest, counted over every read of one reader (an object a
    // caller reads inside an array it reads included); a deeper text is a syntax error. The one
    // nesting bound of every JSON file read: real ones nest a few levels, and the reads, which
    // recurse, must stay clear of the end of the stack.
    static constexpr int maxDepth = 256;

    // `depth`: the arrays and objects open around `text`, for a stretch of a larger text read
    // on its own, so that it nests as deeply as it would when read with the rest.
    explicit JsonReader(std::string_view text, int depth = 0) : text_(text), depth_(depth) {}

    // True when nothing but whitespace remains.
    [[nodiscard]] bool atEnd();
    // Consumes a null if one comes next; false (and nothing consumed) otherwise.
    [[nodiscard]] bool skipNull();
    [[nodiscard]] bool readString(std::string& out);
    // A string as a view of the text itself when it holds no escape (most do), else decoded into
    // `decoded` and viewed there: no copy for the common case.
    [[nodiscard]] bool readStringView(std::string_view& out, std::string& decoded);
    [[nodiscard]] bool readBool(bool& out);
    // Any JSON number that is finite as a double.
    [[nodiscard]] bool readNumber(double& out);
    // A number written without fraction or exponent that fits into 64 bits.
    [[nodiscard]] bool readInteger(std::int64_t& out);
    // Checks and passes over one value of any type.
    [[nodiscard]] bool skipValue();
    // Consumes a comma if one comes next (between the elements of a list read piece by piece).
    [[nodiscard]] bool consumeComma() { return consume(','); }
    // True when an array comes next; nothing is consumed but whitespace.
    [[nodiscard]] bool atArray();
    // The text from the current position on, for a caller that reads a stretch of it by itself,
    // and passes over that stretch afterwards with advance.
    [[nodiscard]] std::string_view remaining() const { return text_.substr(at_); }
    void advance(std::size_t count) { at_ += count; }

    // Reads an object, calling onMember(key) with the reader positioned at each member's value;
    // onMember must consume that value and return whether it could.
    template <class OnMember>
    [[nodiscard]] bool readObject(OnMember&& onMember) {
        if (!consume('{')) return false;
        const Nesting nesting(depth_);
        if (!nesting.allowed()) return false;
        if (consume('}')) return true;
        std::string decoded;
        std::string_view key;
        do {
            if (!readStringView(key, decoded) || !consume(':') || !onMember(key)) return false;
        } while (consume(','));
        return consume('}');
    }

    // Reads the members of an object separated by commas, without its braces, up to the end of
    // the text (a stretch of an object's members read on its own); onMember as for readObject.
    template <class OnMember>
    [[nodiscard]] bool readMembers(OnMember&& onMember) {
        std::string decoded;
        std::string_view key;
        do {
            if (!readStringView(key, decoded) || !consume(':') || !onMember(key)) return false;
        } while (consume(','));
        return atEnd();
    }

    // Reads an array, calling onElement() with the reader positioned at each element.
    template <class OnElement>
    [[nodiscard]] bool readArray(OnElement&& onElement) {
        if (!consume('[')) return false;
        const Nesting nesting(depth_);
        if (!nesting.allowed()) return false;
        if (consume(']')) return true;
        do {
            if (!onElement()) return false;
        } while (consume(','));
        return consume(']');
    }

  private:
    // One level of nesting for as long as it lives.
    class Nesting {
      public:
        explicit Nesting(int& depth) : depth_(depth) { ++depth_; }
        ~Nesting() { --depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        [[nodiscard]] bool allowed() const { return depth_ <= maxDepth; }

      private:
        int& depth_;
    };

    struct NumberToken {
        std::string_view text;
        bool integral = false;
    };

    void skipWhitespace();
    [[nodiscard]] bool consume(char expected);
    [[nodiscard]] bool consumeLiteral(std::string_view literal);
    [[nodiscard]] bool readEscape(std::string& out);
    [[nodiscard]] bool readUnicodeEscape(std::string& out);
    [[nodiscard]] bool readHex4(unsigned& out);
    [[nodiscard]] bool readDigits();
    [[nodiscard]] bool readNumberToken(NumberToken& token);

    std::string_view text_;
    std::size_t at_ = 0;
    int depth_ = 0;  // arrays and objects open now
};

// An array of strings; false when the value is anything else.
[[nodiscard]] bool readJsonStringArray(JsonReader& reader, std::vector<std::string>& out);

// A number or null; `present` tells which.
[[nodiscard]] bool readJsonOptionalNumber(JsonReader& reader, double& out, bool& present);

}  // namespace morvane
