#include <algorithm>
#include <optional>

#include "platform/PlistBounds.hpp"

namespace morvane {

namespace {

using Position = std::size_t;

// The markup libplist passes over, with how it ends. Processing instructions and the document
// type declaration may quote their end ("?>" inside "...") and libplist skips such quotes; it
// does not in comments or CDATA sections.
constexpr std::string_view commentStart = "<!--";
constexpr std::string_view commentEnd = "-->";
constexpr std::string_view cdataStart = "<![CDATA[";
constexpr std::string_view cdataEnd = "]]>";
constexpr std::string_view instructionStart = "<?";
constexpr std::string_view instructionEnd = "?>";
constexpr std::string_view doctypeStart = "<!DOCTYPE";
constexpr std::string_view internalSubsetEnd = "]>";
constexpr std::string_view wrapperName = "plist";
constexpr std::string_view nameEnds = " \t\r\n<>";

enum class Quotes { skipped, plain };

class XmlBoundsCheck {
  public:
    explicit XmlBoundsCheck(std::string_view text) : text_(text) {}

    [[nodiscard]] bool run() {
        if (text_.find('\0') != std::string_view::npos) return false;
        for (Position at = text_.find('<'); at != std::string_view::npos;
             at = text_.find('<', at)) {
            const auto next = markupEnd(at);
            if (!next) return false;
            at = *next;
        }
        return true;
    }

  private:
    // Where the markup starting at `at` ends (just past it); absent when it is refused.
    std::optional<Position> markupEnd(Position at) {
        const auto rest = text_.substr(at);
        if (rest.starts_with(commentStart))
            return past(at + commentStart.size(), commentEnd, Quotes::plain);
        if (rest.starts_with(cdataStart))
            return past(at + cdataStart.size(), cdataEnd, Quotes::plain);
        if (rest.starts_with(instructionStart))
            return past(at + instructionStart.size(), instructionEnd, Quotes::skipped);
        if (rest.starts_with(doctypeStart)) return doctypeEnd(at + doctypeStart.size());
        if (rest.starts_with("<!")) return std::nullopt;
        return tagEnd(at + 1);
    }

    // The first of `characters` at or after `from` outside double quotes.
    std::optional<Position> findOutsideQuotes(Position from, std::string_view characters) const {
        for (Position at = from; at < text_.size(); ++at) {
            if (text_[at] == '"') {
                at = text_.find('"', at + 1);
                if (at == std::string_view::npos) return std::nullopt;
                continue;
            }
            if (characters.find(text_[at]) != std::string_view::npos) return at;
        }
        return std::nullopt;
    }

    // Just past the first `end` at or after `from`.
    std::optional<Position> past(Position from, std::string_view end, Quotes quotes) const {
        if (quotes == Quotes::plain) {
            const auto at = text_.find(end, from);
            if (at == std::string_view::npos) return std::nullopt;
            return at + end.size();
        }
        for (auto at = findOutsideQuotes(from, end.substr(0, 1)); at;
             at = findOutsideQuotes(*at + 1, end.substr(0, 1)))
            if (text_.substr(*at).starts_with(end)) return *at + end.size();
        return std::nullopt;
    }

    // The declaration ends at its first ">" unless a "[" opens an internal subset first, which
    // then runs to "]>".
    std::optional<Position> doctypeEnd(Position from) const {
        const auto stop = findOutsideQuotes(from, "[>");
        if (!stop) return std::nullopt;
        if (text_[*stop] == '>') return *stop + 1;
        return past(*stop + 1, internalSubsetEnd, Quotes::skipped);
    }

    // An element's opening, closing or empty tag; `from` is just past its "<".
    std::optional<Position> tagEnd(Position from) {
        const bool closing = from < text_.size() && text_[from] == '/';
        const Position nameStart = closing ? from + 1 : from;
        const Position nameEnd = std::min(text_.find_first_of(nameEnds, nameStart), text_.size());
        if (nameEnd == nameStart) return std::nullopt;
        const auto end = findOutsideQuotes(nameEnd, "<>");
        if (!end || text_[*end] == '<') return std::nullopt;
        if (closing) return close() ? std::optional(*end + 1) : std::nullopt;
        const bool empty = text_[*end - 1] == '/';
        auto name = text_.substr(nameStart, nameEnd - nameStart);
        if (name.ends_with('/')) name.remove_suffix(1);
        return open(name, empty) ? std::optional(*end + 1) : std::nullopt;
    }

    bool open(std::string_view name, bool empty) {
        if (open_ == 0 && !empty && name == wrapperName) {
            wrapped_ = true;
            ++open_;
            return true;
        }
        if (++nodes_ > maxPlistNodes || depth() + 1 > maxPlistDepth) return false;
        if (!empty) ++open_;
        return true;
    }

    bool close() {
        if (open_ == 0) return false;
        if (--open_ == 0) wrapped_ = false;
        return true;
    }

    // Elements open now, the wrapper not counted.
    [[nodiscard]] std::size_t depth() const { return open_ - (wrapped_ ? 1 : 0); }

    std::string_view text_;
    std::size_t open_ = 0;
    bool wrapped_ = false;
    std::uint64_t nodes_ = 0;
};

}  // namespace

bool xmlPlistWithinBounds(std::string_view text) { return XmlBoundsCheck(text).run(); }

}  // namespace morvane
