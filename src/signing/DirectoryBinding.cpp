#include "signing/DirectoryBinding.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>

#include "platform/BoundedPlist.hpp"
#include "signing/Digest.hpp"
#include "signing/SignedAttributes.hpp"

namespace morvane {

namespace {

using Oid = std::array<std::uint8_t, 9>;
// 1.2.840.113635.100.9.1: a property list {cdhashes: [data]} in an OCTET STRING.
constexpr Oid cdHashesPlistOid = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x63, 0x64, 0x09, 0x01};
// 1.2.840.113635.100.9.2: SEQUENCE { digest algorithm, OCTET STRING } per directory.
constexpr Oid cdHashesByTypeOid = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x63, 0x64, 0x09, 0x02};
constexpr std::array<std::uint8_t, 5> sha1Oid = {0x2B, 0x0E, 0x03, 0x02, 0x1A};
constexpr std::array<std::uint8_t, 9> sha256Oid = {0x60, 0x86, 0x48, 0x01, 0x65,
                                                   0x03, 0x04, 0x02, 0x01};
constexpr std::array<std::uint8_t, 9> sha384Oid = {0x60, 0x86, 0x48, 0x01, 0x65,
                                                   0x03, 0x04, 0x02, 0x02};
constexpr std::uint8_t tagOctetString = 0x04;
constexpr std::uint8_t tagObjectIdentifier = 0x06;
constexpr std::uint8_t tagSequence = 0x30;
constexpr std::size_t truncatedHashLength = 20;
// A signature holds at most a handful of CodeDirectories.
constexpr std::uint32_t maxListedHashes = 16;

template <std::size_t N>
bool sameBytes(ByteView bytes, const std::array<std::uint8_t, N>& expected) {
    return std::ranges::equal(bytes, expected, [](std::byte a, std::uint8_t b) {
        return std::to_integer<std::uint8_t>(a) == b;
    });
}

bool sameBytes(ByteView a, ByteView b) { return std::ranges::equal(a, b); }

struct Directory {
    CodeHashType type;
    std::vector<std::byte> hash;  // full length
    bool bound = false;
};

// The attribute of `type`; null when it is absent. False when it appears more than once.
bool uniqueAttribute(const std::vector<SignedAttribute>& attributes, const Oid& type,
                     const SignedAttribute*& found) {
    found = nullptr;
    for (const auto& attribute : attributes) {
        if (!sameBytes(attribute.type, type)) continue;
        if (found) return false;
        found = &attribute;
    }
    return true;
}

std::optional<std::vector<ByteView>> plistHashes(plist_t root) {
    const plist_t list =
        plist_get_node_type(root) == PLIST_DICT ? plist_dict_get_item(root, "cdhashes") : nullptr;
    if (!list || plist_get_node_type(list) != PLIST_ARRAY ||
        plist_array_get_size(list) > maxListedHashes)
        return std::nullopt;
    std::vector<ByteView> hashes;
    for (std::uint32_t i = 0; i < plist_array_get_size(list); ++i) {
        const plist_t item = plist_array_get_item(list, i);
        std::uint64_t length = 0;
        const char* data =
            plist_get_node_type(item) == PLIST_DATA ? plist_get_data_ptr(item, &length) : nullptr;
        if (!data) return std::nullopt;
        hashes.push_back(std::as_bytes(std::span(data, static_cast<std::size_t>(length))));
    }
    return hashes;
}

// The property list names every directory, each once, by its hash cut to 20 bytes.
bool plistBinds(const SignedAttribute& attribute, std::vector<Directory>& directories) {
    if (attribute.values.size() != 1 || attribute.values[0].tag != tagOctetString) return false;
    const auto root = parseBoundedPlist(attribute.values[0].content);
    const auto hashes = root ? plistHashes(root.get()) : std::nullopt;
    if (!hashes || hashes->size() != directories.size()) return false;
    for (auto& directory : directories) {
        const auto truncated = std::span(directory.hash).first(truncatedHashLength);
        if (std::ranges::none_of(*hashes, [&](ByteView h) { return sameBytes(h, truncated); }))
            return false;
        directory.bound = true;
    }
    return true;
}

std::vector<CodeHashType> typesOfAlgorithm(ByteView oid) {
    if (sameBytes(oid, sha1Oid)) return {CodeHashType::sha1};
    if (sameBytes(oid, sha256Oid)) return {CodeHashType::sha256, CodeHashType::sha256Truncated};
    if (sameBytes(oid, sha384Oid)) return {CodeHashType::sha384};
    return {};
}

// Every entry names a directory of its hash type by its full hash.
bool byTypeBinds(const SignedAttribute& attribute, std::vector<Directory>& directories) {
    if (attribute.values.empty() || attribute.values.size() > maxListedHashes) return false;
    for (const auto& value : attribute.values) {
        const auto fields = value.tag == tagSequence ? berChildren(value) : std::nullopt;
        if (!fields || fields->size() != 2 || (*fields)[0].tag != tagObjectIdentifier ||
            (*fields)[1].tag != tagOctetString)
            return false;
        const auto types = typesOfAlgorithm((*fields)[0].content);
        const auto named = std::ranges::find_if(directories, [&](const Directory& d) {
            return std::ranges::find(types, d.type) != types.end() &&
                   sameBytes(d.hash, (*fields)[1].content);
        });
        if (named == directories.end()) return false;
        named->bound = true;
    }
    return true;
}

}  // namespace

bool directoriesBound(const std::vector<CodeDirectory>& directories,
                      const std::optional<std::vector<std::byte>>& storedAttributes) {
    if (directories.empty()) return false;
    std::vector<Directory> hashed;
    for (const auto& directory : directories) {
        auto hash = digestOf(directory.hashType, directory.bytes);
        if (hash.size() < truncatedHashLength) return false;
        hashed.push_back({directory.hashType, std::move(hash)});
    }
    hashed.front().bound = true;  // the CMS signature covers it directly
    if (storedAttributes) {
        const auto attributes = parseSignedAttributes(*storedAttributes);
        const SignedAttribute* plist = nullptr;
        const SignedAttribute* byType = nullptr;
        if (!attributes || !uniqueAttribute(*attributes, cdHashesPlistOid, plist) ||
            !uniqueAttribute(*attributes, cdHashesByTypeOid, byType))
            return false;
        if (plist && !plistBinds(*plist, hashed)) return false;
        if (byType && !byTypeBinds(*byType, hashed)) return false;
    }
    return std::ranges::all_of(hashed, &Directory::bound);
}

}  // namespace morvane
