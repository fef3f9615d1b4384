#include "signing/ResourceSeal.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string_view>

#include "platform/BoundedPlist.hpp"
#include "platform/PlistBounds.hpp"
#include "signing/PlainXmlSeal.hpp"
#include "signing/SealedPath.hpp"

namespace morvane {

namespace {

struct KeyFree {
    void operator()(char* key) const { std::free(key); }
};

// The entries of a dictionary, in stored order; the key text is copied, so a key with an
// embedded NUL (possible in a binary list) simply reads shorter and cannot match a real path.
template <typename Visit>
bool forEachEntry(plist_t dictionary, Visit visit) {
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(dictionary, &iterator);
    if (!iterator) return false;
    bool ok = true;
    for (;;) {
        char* rawKey = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dictionary, iterator, &rawKey, &value);
        const std::unique_ptr<char, KeyFree> key(rawKey);
        if (!key || !value) break;
        if (!visit(std::string(key.get()), value)) {
            ok = false;
            break;
        }
    }
    std::free(iterator);
    return ok;
}

std::optional<bool> boolean(plist_t dictionary, const char* key) {
    const plist_t node = plist_dict_get_item(dictionary, key);
    if (!node) return false;
    if (plist_get_node_type(node) != PLIST_BOOLEAN) return std::nullopt;
    std::uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

std::optional<double> weight(plist_t dictionary) {
    const plist_t node = plist_dict_get_item(dictionary, "weight");
    if (!node) return 1.0;
    if (plist_get_node_type(node) == PLIST_REAL) {
        double value = 0;
        plist_get_real_val(node, &value);
        // Rules are ordered by weight, which a NaN would leave without an order.
        if (!std::isfinite(value)) return std::nullopt;
        return value;
    }
    if (plist_get_node_type(node) == PLIST_UINT) {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return static_cast<double>(value);
    }
    return std::nullopt;
}

// A rule is `true` (seal), `false` (omit) or a dictionary of flags and a weight.
std::optional<ResourceRule> ruleOf(const std::string& pattern, plist_t value) {
    if (plist_get_node_type(value) == PLIST_BOOLEAN) {
        std::uint8_t sealed = 0;
        plist_get_bool_val(value, &sealed);
        return ResourceRule{pattern, sealed == 0};
    }
    if (plist_get_node_type(value) != PLIST_DICT) return std::nullopt;
    const auto omitted = boolean(value, "omit");
    const auto optional = boolean(value, "optional");
    const auto nested = boolean(value, "nested");
    const auto ruleWeight = weight(value);
    if (!omitted || !optional || !nested || !ruleWeight) return std::nullopt;
    return ResourceRule{pattern, *omitted, *optional, *nested, *ruleWeight};
}

std::optional<std::vector<std::byte>> dataOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_DATA) return std::nullopt;
    std::uint64_t length = 0;
    const char* data = plist_get_data_ptr(node, &length);
    if (!data && length != 0) return std::nullopt;
    const auto bytes = std::as_bytes(std::span(data, static_cast<std::size_t>(length)));
    return std::vector<std::byte>(bytes.begin(), bytes.end());
}

std::optional<std::string> stringOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (!text) return std::nullopt;
    return std::string(text, static_cast<std::size_t>(length));
}

std::optional<SealedResource> fileHash(plist_t node, CodeHashType type, bool optional) {
    auto hash = dataOf(node);
    if (!hash || hash->size() != hashLength(type)) return std::nullopt;
    return SealedResource{SealedResource::Kind::file, type, std::move(*hash), {}, optional};
}

// A files2 entry, or a files entry: plain data (a SHA-1 hash) or a dictionary.
std::optional<SealedResource> resourceOf(plist_t value) {
    if (plist_get_node_type(value) == PLIST_DATA) return fileHash(value, CodeHashType::sha1, false);
    if (plist_get_node_type(value) != PLIST_DICT) return std::nullopt;
    const auto optional = boolean(value, "optional");
    if (!optional) return std::nullopt;
    if (const plist_t link = plist_dict_get_item(value, "symlink")) {
        auto target = stringOf(link);
        if (!target) return std::nullopt;
        return SealedResource{
            SealedResource::Kind::symbolicLink, {}, {}, std::move(*target), *optional};
    }
    if (const plist_t cdhash = plist_dict_get_item(value, "cdhash")) {
        auto hash = dataOf(cdhash);
        if (!hash || hash->empty()) return std::nullopt;
        return SealedResource{
            SealedResource::Kind::nestedCode, {}, std::move(*hash), {}, *optional};
    }
    if (const plist_t hash2 = plist_dict_get_item(value, "hash2"))
        return fileHash(hash2, CodeHashType::sha256, *optional);
    return fileHash(plist_dict_get_item(value, "hash"), CodeHashType::sha1, *optional);
}

std::optional<ResourceRules> rulesOf(plist_t rules) {
    if (!rules || plist_get_node_type(rules) != PLIST_DICT) return std::nullopt;
    std::vector<ResourceRule> list;
    const bool read = forEachEntry(rules, [&](const std::string& pattern, plist_t value) {
        auto rule = ruleOf(pattern, value);
        if (rule) list.push_back(std::move(*rule));
        return rule.has_value() && list.size() <= ResourceRules::maxRules;
    });
    if (!read) return std::nullopt;
    return ResourceRules::compile(std::move(list));
}

}  // namespace

std::optional<ResourceSeal> parseResourceSeal(ByteView codeResources) {
    if (!isBinaryPlist(codeResources))
        if (auto seal = readPlainXmlSeal(std::string_view(
                reinterpret_cast<const char*>(codeResources.data()), codeResources.size())))
            return seal;
    return parseResourceSealByLibplist(codeResources);
}

std::optional<ResourceSeal> parseResourceSealByLibplist(ByteView codeResources) {
    const auto root = parseBoundedPlist(codeResources);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
    plist_t files = plist_dict_get_item(root.get(), "files2");
    plist_t rules = plist_dict_get_item(root.get(), "rules2");
    if (!files) {
        files = plist_dict_get_item(root.get(), "files");
        rules = plist_dict_get_item(root.get(), "rules");
    }
    if (!files || plist_get_node_type(files) != PLIST_DICT) return std::nullopt;
    auto compiled = rulesOf(rules);
    if (!compiled) return std::nullopt;
    ResourceSeal seal{std::move(*compiled), {}};
    const bool read = forEachEntry(files, [&](const std::string& path, plist_t value) {
        auto resource = resourceOf(value);
        if (!resource || !isPlainRelativePath(path)) return false;
        seal.resources.insert_or_assign(path, std::move(*resource));
        return true;
    });
    if (!read) return std::nullopt;
    return seal;
}

}  // namespace morvane
