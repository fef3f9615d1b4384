#include "signing/PlainXmlCursor.hpp"

#include <algorithm>
#include <array>

#include "platform/PlistBounds.hpp"

namespace morvane::plainxml {

namespace {

constexpr auto npos = std::string_view::npos;
constexpr std::string_view declarationStart = "<?xml";
constexpr std::string_view declarationEnd = "?>";
constexpr std::string_view declarationCharacters =
    " \t\r\n=\"'.-_:abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view doctypeStart = "<!DOCTYPE";
constexpr std::string_view wrapperStart = "<plist";
constexpr std::string_view wrapperEnd = "</plist>";

struct NamedElement {
    std::string_view name;
    Element element;
};
constexpr std::array<NamedElement, 9> elementNames = {{{"dict", Element::dict},
                                                       {"array", Element::array},
                                                       {"key", Element::key},
                                                       {"string", Element::string},
                                                       {"data", Element::data},
                                                       {"integer", Element::integer},
                                                       {"real", Element::real},
                                                       {"true", Element::yes},
                                                       {"false", Element::no}}};

std::optional<Element> elementNamed(std::string_view name) {
    for (const auto& named : elementNames)
        if (named.name == name) return named.element;
    return std::nullopt;
}

std::string_view nameOf(Element element) {
    for (const auto& named : elementNames)
        if (named.element == element) return named.name;
    return {};
}

}  // namespace

bool Cursor::passMarkup(std::string_view refused) {
    const auto end = text_.find('>', at_);
    if (end == npos) return false;
    const auto body = text_.substr(at_, end - at_);
    if (body.find_first_of(refused) != npos || std::ranges::count(body, '"') % 2 != 0) return false;
    at_ = end + 1;
    return true;
}

bool Cursor::prolog() {
    skipWhitespace();
    if (startsWith(declarationStart)) {
        const auto end = text_.find(declarationEnd, at_);
        if (end == npos) return false;
        const auto body = text_.substr(at_ + 2, end - at_ - 2);
        if (body.find_first_not_of(declarationCharacters) != npos ||
            std::ranges::count(body, '"') % 2 != 0)
            return false;
        at_ = end + declarationEnd.size();
        skipWhitespace();
    }
    if (startsWith(doctypeStart)) {
        at_ += doctypeStart.size();
        if (!passMarkup("[<")) return false;
        skipWhitespace();
    }
    if (!startsWith(wrapperStart)) return false;
    at_ += wrapperStart.size();
    if (at_ < text_.size() && text_[at_] != '>' && !isSpace(text_[at_])) return false;
    return passMarkup("</");
}

bool Cursor::epilog() {
    skipWhitespace();
    if (!startsWith(wrapperEnd)) return false;
    at_ += wrapperEnd.size();
    skipWhitespace();
    return at_ == text_.size();
}

std::optional<Tag> Cursor::tag() {
    skipWhitespace();
    lastTagStart_ = at_;
    if (!startsWith("<")) return std::nullopt;
    const bool closing = startsWith("</");
    const auto nameStart = at_ + (closing ? 2 : 1);
    auto nameEnd = nameStart;
    while (nameEnd < text_.size() && text_[nameEnd] >= 'a' && text_[nameEnd] <= 'z') ++nameEnd;
    const auto element = elementNamed(text_.substr(nameStart, nameEnd - nameStart));
    if (!element || nameEnd >= text_.size()) return std::nullopt;
    Tag found{Tag::Kind::open, *element};
    if (text_[nameEnd] == '>') {
        found.kind = closing ? Tag::Kind::close : Tag::Kind::open;
        at_ = nameEnd + 1;
    } else if (!closing && text_.substr(nameEnd).starts_with("/>")) {
        found.kind = Tag::Kind::empty;
        at_ = nameEnd + 2;
    } else {
        return std::nullopt;
    }
    if (found.kind == Tag::Kind::close) {
        if (open_ == 0) return std::nullopt;
        --open_;
        return found;
    }
    if (++nodes_ > maxPlistNodes || open_ + 1 > maxPlistDepth) return std::nullopt;
    if (found.kind == Tag::Kind::open) ++open_;
    return found;
}

std::optional<std::string_view> Cursor::text(Element element) {
    const auto end = text_.find('<', at_);
    if (end == npos) return std::nullopt;
    const auto name = nameOf(element);
    const auto closing = text_.substr(end);
    if (!closing.starts_with("</") || !closing.substr(2).starts_with(name) ||
        closing.size() <= name.size() + 2 || closing[name.size() + 2] != '>' || open_ == 0)
        return std::nullopt;
    const auto content = text_.substr(at_, end - at_);
    at_ = end + name.size() + 3;
    --open_;
    return content;
}

std::optional<std::string_view> Cursor::leaf(const Tag& opened) {
    if (opened.isBoolean()) return std::string_view();
    if (opened.kind != Tag::Kind::open) return std::nullopt;
    const auto raw = text(opened.element);
    if (!raw) return std::nullopt;
    bool plain = false;
    switch (opened.element) {
        case Element::string:
            plain = decodedText(*raw).has_value();
            break;
        case Element::data:
            plain = decodeData(*raw, scratch_);
            break;
        case Element::integer:
            plain = decodedInteger(*raw).has_value();
            break;
        case Element::real:
            plain = decodedReal(*raw).has_value();
            break;
        default:
            break;
    }
    if (!plain) return std::nullopt;
    return raw;
}

bool Cursor::skip(const Tag& opened) {
    if (!isContainer(opened.element)) return skipLeaf(opened);
    if (opened.kind == Tag::Kind::empty) return true;
    if (opened.kind != Tag::Kind::open) return false;
    // The containers open, innermost last; in a dictionary a key comes before each value.
    std::vector<Element> containers{opened.element};
    bool keyNext = opened.element == Element::dict;
    while (!containers.empty()) {
        const auto next = tag();
        if (!next) return false;
        if (next->kind == Tag::Kind::close) {
            if (next->element != containers.back() ||
                (containers.back() == Element::dict && !keyNext))
                return false;
            containers.pop_back();
        } else if (keyNext) {
            if (!next->opens(Element::key) || !keyText()) return false;
            keyNext = false;
            continue;
        } else if (isContainer(next->element)) {
            if (next->kind == Tag::Kind::open) containers.push_back(next->element);
        } else if (!skipLeaf(*next)) {
            return false;
        }
        keyNext = !containers.empty() && containers.back() == Element::dict;
    }
    return true;
}

}  // namespace morvane::plainxml
