#include "signing/PlainXmlSeal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/PlistBounds.hpp"
#include "signing/SealedPath.hpp"

namespace morvane {

namespace {

constexpr auto npos = std::string_view::npos;
// What libplist passes over between elements; anything else there is refused here.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr std::string_view declarationStart = "<?xml";
constexpr std::string_view declarationEnd = "?>";
constexpr std::string_view declarationCharacters =
    " \t\r\n=\"'.-_:abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view doctypeStart = "<!DOCTYPE";
constexpr std::string_view wrapperStart = "<plist";
constexpr std::string_view wrapperEnd = "</plist>";
// Below 2^63, so no reading of an integer, signed or not, can saturate.
constexpr std::size_t maxIntegerDigits = 18;

enum class Element { dict, array, key, string, data, integer, real, yes, no };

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

bool isContainer(Element element) { return element == Element::dict || element == Element::array; }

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

struct NamedEntity {
    std::string_view text;
    char character;
};
constexpr std::array<NamedEntity, 5> namedEntities = {
    {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}}};

// The text of a key or string with its entities replaced; absent for an empty text or any other
// use of "&".
std::optional<std::string> decodedText(std::string_view raw) {
    if (raw.empty()) return std::nullopt;
    std::string text;
    text.reserve(raw.size());
    for (std::size_t at = 0;;) {
        const auto ampersand = raw.find('&', at);
        text.append(raw.substr(at, ampersand - at));
        if (ampersand == npos) return text;
        const auto rest = raw.substr(ampersand);
        const auto* entity = std::ranges::find_if(
            namedEntities, [&](const NamedEntity& named) { return rest.starts_with(named.text); });
        if (entity == namedEntities.end()) return std::nullopt;
        text += entity->character;
        at = ampersand + entity->text.size();
    }
}

// Each base64 digit's value; -1 for the padding "=", -2 for anything else.
constexpr std::array<std::int8_t, 256> sextets = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-2);
    constexpr std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < digits.size(); ++i)
        table[static_cast<unsigned char>(digits[i])] = static_cast<std::int8_t>(i);
    table['='] = -1;
    return table;
}();

int sextet(char c) { return sextets[static_cast<unsigned char>(c)]; }

// libplist decodes each whitespace-separated run on its own, four digits at a time; only runs
// whose length is a multiple of four, padded at their end alone, decode here.
bool appendDecodedRun(std::string_view run, std::vector<std::byte>& bytes) {
    if (run.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < run.size(); i += 4) {
        const bool last = i + 4 == run.size();
        const std::array<int, 4> v{sextet(run[i]), sextet(run[i + 1]), sextet(run[i + 2]),
                                   sextet(run[i + 3])};
        if (v[0] < 0 || v[1] < 0 || v[2] == -2 || v[3] == -2) return false;
        if ((v[2] == -1 && v[3] != -1) || (v[3] == -1 && !last)) return false;
        bytes.push_back(static_cast<std::byte>((v[0] << 2 | v[1] >> 4) & 0xFF));
        if (v[2] >= 0) bytes.push_back(static_cast<std::byte>((v[1] << 4 | v[2] >> 2) & 0xFF));
        if (v[3] >= 0) bytes.push_back(static_cast<std::byte>((v[2] << 6 | v[3]) & 0xFF));
    }
    return true;
}

// Into `bytes`, emptied first; false for anything but runs of base64 or for no data at all.
bool decodeData(std::string_view text, std::vector<std::byte>& bytes) {
    bytes.clear();
    for (std::size_t at = 0; at < text.size();) {
        if (isSpace(text[at])) {
            ++at;
            continue;
        }
        auto end = at;
        while (end < text.size() && !isSpace(text[end])) ++end;
        if (!appendDecodedRun(text.substr(at, end - at), bytes)) return false;
        at = end;
    }
    return !bytes.empty();
}

std::optional<std::vector<std::byte>> decodedData(std::string_view text) {
    std::vector<std::byte> bytes;
    bytes.reserve(text.size() / 4 * 3);
    if (!decodeData(text, bytes)) return std::nullopt;
    return bytes;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// An integer in plain decimal, as strtoull reads it with base 0 (a leading 0 would be octal).
std::optional<std::uint64_t> decodedInteger(std::string_view raw) {
    const auto text = trimmed(raw);
    if (!allDigits(text) || text.size() > maxIntegerDigits || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
}

// Digits with an optional fraction, read by strtod as libplist's atof reads it; finite only.
std::optional<double> decodedReal(std::string_view raw) {
    const auto text = trimmed(raw);
    const auto point = text.find('.');
    if (!allDigits(text.substr(0, point)) || (point != npos && !allDigits(text.substr(point + 1))))
        return std::nullopt;
    const double value = std::strtod(std::string(text).c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// A cursor over the document that reads one tag or text at a time, keeping the count of elements
// and their nesting within the bounds libplist's input is held to.
class PlainXml {
  public:
    explicit PlainXml(std::string_view text, std::size_t at = 0) : text_(text), at_(at) {}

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
    [[nodiscard]] std::optional<std::string> stringText() { return decoded(text(Element::string)); }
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

bool PlainXml::passMarkup(std::string_view refused) {
    const auto end = text_.find('>', at_);
    if (end == npos) return false;
    const auto body = text_.substr(at_, end - at_);
    if (body.find_first_of(refused) != npos || std::ranges::count(body, '"') % 2 != 0) return false;
    at_ = end + 1;
    return true;
}

bool PlainXml::prolog() {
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

bool PlainXml::epilog() {
    skipWhitespace();
    if (!startsWith(wrapperEnd)) return false;
    at_ += wrapperEnd.size();
    skipWhitespace();
    return at_ == text_.size();
}

std::optional<Tag> PlainXml::tag() {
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

std::optional<std::string_view> PlainXml::text(Element element) {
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

std::optional<std::string_view> PlainXml::leaf(const Tag& opened) {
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

bool PlainXml::skip(const Tag& opened) {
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

// The entries of the dictionary whose opening tag was read last: `visit(key, valueTag)` reads
// each value; false when a visit fails or anything is not plain.
template <typename Visit>
bool forEachEntry(PlainXml& xml, Visit visit) {
    for (;;) {
        const auto next = xml.tag();
        if (!next) return false;
        if (next->kind == Tag::Kind::close) return next->element == Element::dict;
        if (!next->opens(Element::key)) return false;
        auto key = xml.keyText();
        const auto value = key ? xml.tag() : std::nullopt;
        if (!value || !visit(std::move(*key), *value)) return false;
    }
}

// The dictionary whose opening tag comes next.
template <typename Visit>
bool forEachEntryOfNext(PlainXml& xml, Visit visit) {
    const auto opened = xml.tag();
    return opened && opened->opens(Element::dict) && forEachEntry(xml, visit);
}

// A value read where a boolean or other known value is expected: seen once at most.
struct Field {
    bool present = false;
    Tag tag;
    std::string_view raw;  // the text of a leaf
};

bool readField(PlainXml& xml, Field& field, const Tag& value) {
    if (field.present) return false;
    field.present = true;
    field.tag = value;
    if (isContainer(value.element)) return xml.skip(value);
    const auto raw = xml.leaf(value);
    if (!raw) return false;
    field.raw = *raw;
    return true;
}

// A boolean flag, false when absent; absent when of another type.
std::optional<bool> flagOf(const Field& field) {
    if (!field.present) return false;
    if (!field.tag.isBoolean()) return std::nullopt;
    return field.tag.element == Element::yes;
}

std::optional<std::vector<std::byte>> dataOf(const Field& field) {
    if (!field.present || field.tag.kind != Tag::Kind::open || field.tag.element != Element::data)
        return std::nullopt;
    return decodedData(field.raw);
}

std::optional<SealedResource> fileHash(std::optional<std::vector<std::byte>> hash,
                                       CodeHashType type, bool optional) {
    if (!hash || hash->size() != hashLength(type)) return std::nullopt;
    return SealedResource{SealedResource::Kind::file, type, std::move(*hash), {}, optional};
}

// A files entry given as a dictionary, read as parseResourceSealByLibplist reads it: a link, else
// nested code, else a SHA-256 hash, else a SHA-1 hash.
std::optional<SealedResource> resourceOf(PlainXml& xml) {
    Field optional, symlink, cdhash, hash2, hash;
    const bool read = forEachEntry(xml, [&](const std::string& key, const Tag& value) {
        Field* field = key == "optional"  ? &optional
                       : key == "symlink" ? &symlink
                       : key == "cdhash"  ? &cdhash
                       : key == "hash2"   ? &hash2
                       : key == "hash"    ? &hash
                                          : nullptr;
        return field ? readField(xml, *field, value) : xml.skip(value);
    });
    const auto isOptional = read ? flagOf(optional) : std::nullopt;
    if (!isOptional) return std::nullopt;
    if (symlink.present) {
        if (!symlink.tag.opens(Element::string)) return std::nullopt;
        auto target = decodedText(symlink.raw);
        if (!target) return std::nullopt;
        return SealedResource{
            SealedResource::Kind::symbolicLink, {}, {}, std::move(*target), *isOptional};
    }
    if (cdhash.present) {
        auto bytes = dataOf(cdhash);
        if (!bytes) return std::nullopt;
        return SealedResource{
            SealedResource::Kind::nestedCode, {}, std::move(*bytes), {}, *isOptional};
    }
    if (hash2.present) return fileHash(dataOf(hash2), CodeHashType::sha256, *isOptional);
    return fileHash(dataOf(hash), CodeHashType::sha1, *isOptional);
}

// The dictionary of sealed paths whose opening tag was read last.
std::optional<std::map<std::string, SealedResource>> filesFrom(PlainXml& xml) {
    std::map<std::string, SealedResource> files;
    const bool read = forEachEntry(xml, [&](std::string path, const Tag& value) {
        if (!isPlainRelativePath(path)) return false;
        std::optional<SealedResource> resource;
        if (value.opens(Element::data)) {
            const auto raw = xml.text(Element::data);
            if (raw) resource = fileHash(decodedData(*raw), CodeHashType::sha1, false);
        } else if (value.opens(Element::dict)) {
            resource = resourceOf(xml);
        }
        if (!resource) return false;
        // Real seals list their paths in order, so the hint holds and a repeat shows as no growth.
        const auto size = files.size();
        files.emplace_hint(files.end(), std::move(path), std::move(*resource));
        return files.size() > size;
    });
    if (!read) return std::nullopt;
    return files;
}

std::optional<double> weightOf(const Field& field) {
    if (!field.present) return 1.0;
    if (field.tag.opens(Element::real)) return decodedReal(field.raw);
    if (field.tag.opens(Element::integer)) {
        const auto value = decodedInteger(field.raw);
        if (!value) return std::nullopt;
        return static_cast<double>(*value);
    }
    return std::nullopt;
}

// A rule given as a dictionary of flags and a weight, or as a boolean (true seals).
std::optional<ResourceRule> ruleOf(PlainXml& xml, std::string pattern, const Tag& value) {
    if (value.isBoolean()) return ResourceRule{std::move(pattern), value.element == Element::no};
    if (!value.opens(Element::dict)) return std::nullopt;
    Field omit, optional, nested, weight;
    const bool read = forEachEntry(xml, [&](const std::string& key, const Tag& entry) {
        Field* field = key == "omit"       ? &omit
                       : key == "optional" ? &optional
                       : key == "nested"   ? &nested
                       : key == "weight"   ? &weight
                                           : nullptr;
        return field ? readField(xml, *field, entry) : xml.skip(entry);
    });
    if (!read) return std::nullopt;
    const auto omitted = flagOf(omit);
    const auto isOptional = flagOf(optional);
    const auto isNested = flagOf(nested);
    const auto ruleWeight = weightOf(weight);
    if (!omitted || !isOptional || !isNested || !ruleWeight) return std::nullopt;
    return ResourceRule{std::move(pattern), *omitted, *isOptional, *isNested, *ruleWeight};
}

// The dictionary of rules whose opening tag was read last.
std::optional<ResourceRules> rulesFrom(PlainXml& xml) {
    std::vector<ResourceRule> rules;
    const bool read = forEachEntry(xml, [&](std::string pattern, const Tag& value) {
        if (std::ranges::any_of(rules, [&](const ResourceRule& r) { return r.pattern == pattern; }))
            return false;
        auto rule = ruleOf(xml, std::move(pattern), value);
        if (rule) rules.push_back(std::move(*rule));
        return rule.has_value() && rules.size() <= ResourceRules::maxRules;
    });
    if (!read) return std::nullopt;
    return ResourceRules::compile(std::move(rules));
}

// The root dictionary in one pass: the newer seal is read where it lies, the older one, which a
// newer one makes unused, only passed over and found again afterwards if there is no newer one.
class RootReader {
  public:
    explicit RootReader(std::string_view text) : text_(text), xml_(text) {}

    std::optional<ResourceSeal> read() {
        if (!xml_.prolog()) return std::nullopt;
        const auto root = xml_.tag();
        const auto entries = [&](const std::string& key, const Tag& value) {
            return entry(key, value);
        };
        if (!root || !root->opens(Element::dict) || !forEachEntry(xml_, entries) || !xml_.epilog())
            return std::nullopt;
        if (seenFiles2) {
            if (!files2 || !rules2) return std::nullopt;
            return ResourceSeal{std::move(*rules2), std::move(*files2)};
        }
        if (!filesAt || !rulesAt) return std::nullopt;
        PlainXml rulesXml(text_, *rulesAt), filesXml(text_, *filesAt);
        auto rules = openedDict(rulesXml) ? rulesFrom(rulesXml) : std::nullopt;
        auto files = rules && openedDict(filesXml) ? filesFrom(filesXml) : std::nullopt;
        if (!files) return std::nullopt;
        return ResourceSeal{std::move(*rules), std::move(*files)};
    }

  private:
    static bool openedDict(PlainXml& xml) {
        const auto opened = xml.tag();
        return opened && opened->opens(Element::dict);
    }

    bool entry(const std::string& key, const Tag& value) {
        if (key == "files2") {
            if (!once(seenFiles2) || !value.opens(Element::dict)) return false;
            files2 = filesFrom(xml_);
            return files2.has_value();
        }
        if (key == "rules2") {
            if (!once(seenRules2) || !value.opens(Element::dict)) return false;
            rules2 = rulesFrom(xml_);
            return rules2.has_value();
        }
        if (key == "files") return later(filesAt) && xml_.skip(value);
        if (key == "rules") return later(rulesAt) && xml_.skip(value);
        return xml_.skip(value);
    }

    static bool once(bool& seen) { return !std::exchange(seen, true); }
    // Notes where the value whose opening tag was read last starts, to read it again.
    bool later(std::optional<std::size_t>& at) {
        if (at) return false;
        at = xml_.lastTagStart();
        return true;
    }

    std::string_view text_;
    PlainXml xml_;
    bool seenFiles2 = false, seenRules2 = false;
    std::optional<std::map<std::string, SealedResource>> files2;
    std::optional<ResourceRules> rules2;
    std::optional<std::size_t> filesAt, rulesAt;
};

}  // namespace

std::optional<ResourceSeal> readPlainXmlSeal(std::string_view text) {
    if (text.find('\0') != npos) return std::nullopt;
    return RootReader(text).read();
}

}  // namespace morvane
