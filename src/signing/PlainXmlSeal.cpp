#include "signing/PlainXmlSeal.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "signing/PlainXmlCursor.hpp"
#include "signing/SealedPath.hpp"

namespace morvane {

namespace {

using plainxml::Cursor;
using plainxml::decodedData;
using plainxml::decodedInteger;
using plainxml::decodedReal;
using plainxml::decodedText;
using plainxml::Element;
using plainxml::isContainer;
using plainxml::Tag;

// The entries of the dictionary whose opening tag was read last: `visit(key, valueTag)` reads
// each value; false when a visit fails or anything is not plain.
template <typename Visit>
bool forEachEntry(Cursor& xml, Visit visit) {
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

// A value read where a boolean or other known value is expected: seen once at most.
struct Field {
    bool present = false;
    Tag tag;
    std::string_view raw;  // the text of a leaf
};

bool readField(Cursor& xml, Field& field, const Tag& value) {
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
std::optional<SealedResource> resourceOf(Cursor& xml) {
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
std::optional<std::map<std::string, SealedResource>> filesFrom(Cursor& xml) {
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
std::optional<ResourceRule> ruleOf(Cursor& xml, std::string pattern, const Tag& value) {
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
std::optional<ResourceRules> rulesFrom(Cursor& xml) {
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
        Cursor rulesXml(text_, *rulesAt), filesXml(text_, *filesAt);
        auto rules = openedDict(rulesXml) ? rulesFrom(rulesXml) : std::nullopt;
        auto files = rules && openedDict(filesXml) ? filesFrom(filesXml) : std::nullopt;
        if (!files) return std::nullopt;
        return ResourceSeal{std::move(*rules), std::move(*files)};
    }

  private:
    static bool openedDict(Cursor& xml) {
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
    Cursor xml_;
    bool seenFiles2 = false, seenRules2 = false;
    std::optional<std::map<std::string, SealedResource>> files2;
    std::optional<ResourceRules> rules2;
    std::optional<std::size_t> filesAt, rulesAt;
};

}  // namespace

std::optional<ResourceSeal> readPlainXmlSeal(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    return RootReader(text).read();
}

}  // namespace morvane
