#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "signing/PlainXmlValues.hpp"

namespace morvane::plainxml {

// The elements a plain seal may hold; `yes` and `no` are the empty true and false elements.
enum class Element { dict, array, key, string, data, integer, real, yes, no };

inline bool isContainer(Element element) {
    return element == Element::dict || element == Element::array;
}

// An opening, closing or empty tag of one of those elements.
struct Tag {
    enum class Kind { open, close, empty };
    Kind kind = Kind::open;
    Element element = Element::dict;

    [[nodiscard]] bool opens(Element expected) const {
        return kind == Kind::open && element == expected;
    }
    [[nodiscard]] bool isBoolean() const {
        return kind == Kind::empty && (element == Element::yes || element == Element::no);
    }
};

// A cursor over the document that reads one tag or text at a time, keeping the count of elements
// and their nesting within the bounds libplist's input is held to.
class Cursor {
  public:
    explicit Cursor(std::string_view text, std::size_t at = 0) : text_(text), at_(at) {}

    // Up to and including the plist wrapper's opening tag.
    [[nodiscard]] bool prolog();
    // The wrapper's closing tag, then nothing but whitespace.
    [[nodiscard]] bool epilog();
    // The next tag, the whitespace before it passed over; absent at other text or markup, at a
    // closing tag with nothing open, or past the bounds.
    [[nodiscard]] std::optional<Tag> tag();
    // The text of the leaf element whose opening tag was read last, and its closing tag.
    [[nodiscard]] std::optional<std::string_view> text(Element element);
    [[nodiscard]] std::optional<std::string> keyText() { return decoded(text(Element::key)); }
    // Passes over the value whose opening (or empty) tag was read last.
    [[nodiscard]] bool skip(const Tag& opened);
    // The text of the leaf value whose opening tag was read last (empty for a boolean), checked
    // to be in its plain form; absent for anything else.
    [[nodiscard]] std::optional<std::string_view> leaf(const Tag& opened);

    // Where the tag read last starts, to read from there again.
    [[nodiscard]] std::size_t lastTagStart() const { return lastTagStart_; }

  private:
    static std::optional<std::string> decoded(std::optional<std::string_view> raw) {
        return raw ? decodedText(*raw) : std::nullopt;
    }
    [[nodiscard]] bool skipLeaf(const Tag& opened) { return leaf(opened).has_value(); }
    void skipWhitespace() {
        while (at_ < text_.size() && isSpace(text_[at_])) ++at_;
    }
    [[nodiscard]] bool startsWith(std::string_view prefix) const {
        return text_.substr(at_).starts_with(prefix);
    }
    // Just past the first ">" from here, where what comes before it holds none of `refused` and
    // its double quotes pair up, so that no quote hides an earlier end from libplist.
    [[nodiscard]] bool passMarkup(std::string_view refused);

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t lastTagStart_ = 0;
    std::size_t open_ = 0;  // elements open, the wrapper aside
    std::uint64_t nodes_ = 0;
    std::vector<std::byte> scratch_;  // data passed over is decoded here, to be checked
};

}  // namespace morvane::plainxml
