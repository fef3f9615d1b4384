#include "signing/CodeDirectory.hpp"

#include <algorithm>

namespace morvane {

namespace {

constexpr std::uint64_t lengthOffset = 4;
constexpr std::uint64_t versionOffset = 8;
constexpr std::uint64_t hashOffsetOffset = 16;
constexpr std::uint64_t specialSlotsOffset = 24;
constexpr std::uint64_t codeSlotsOffset = 28;
constexpr std::uint64_t codeLimitOffset = 32;
constexpr std::uint64_t hashSizeOffset = 36;
constexpr std::uint64_t hashTypeOffset = 37;
constexpr std::uint64_t pageSizeOffset = 39;
constexpr std::uint64_t teamOffsetOffset = 48;
constexpr std::uint64_t codeLimit64Offset = 56;
constexpr std::uint32_t versionWithTeam = 0x20200;
constexpr std::uint32_t versionWithCodeLimit64 = 0x20300;

std::optional<std::string> nulTerminatedAt(ByteView bytes, std::uint32_t offset) {
    if (offset >= bytes.size()) return std::nullopt;
    const auto tail = bytes.subspan(offset);
    const auto end = std::ranges::find(tail, std::byte{0});
    if (end == tail.end()) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(tail.data()),
                       static_cast<std::size_t>(end - tail.begin()));
}

std::optional<std::string> teamIdentifier(ByteView blob, std::uint32_t version) {
    if (version < versionWithTeam) return std::nullopt;
    const auto offset = readInteger<std::uint32_t>(blob, teamOffsetOffset, Endian::big);
    if (!offset || *offset == 0) return std::nullopt;
    return nulTerminatedAt(blob, *offset);
}

std::optional<std::uint64_t> effectiveCodeLimit(ByteView blob, std::uint32_t version,
                                                std::uint32_t codeLimit) {
    if (version < versionWithCodeLimit64) return codeLimit;
    const auto wide = readInteger<std::uint64_t>(blob, codeLimit64Offset, Endian::big);
    if (!wide) return std::nullopt;
    return *wide != 0 ? *wide : codeLimit;
}

bool isKnownHashType(std::uint8_t type) {
    return type >= static_cast<std::uint8_t>(CodeHashType::sha1) &&
           type <= static_cast<std::uint8_t>(CodeHashType::sha384);
}

}  // namespace

int hashStrength(CodeHashType type) {
    switch (type) {
        case CodeHashType::sha384:
            return 4;
        case CodeHashType::sha256:
            return 3;
        case CodeHashType::sha256Truncated:
            return 2;
        case CodeHashType::sha1:
            return 1;
    }
    return 0;
}

std::uint8_t hashLength(CodeHashType type) {
    switch (type) {
        case CodeHashType::sha384:
            return 48;
        case CodeHashType::sha256:
            return 32;
        case CodeHashType::sha256Truncated:
        case CodeHashType::sha1:
            return 20;
    }
    return 0;
}

std::optional<CodeDirectory> parseCodeDirectory(ByteView blob) {
    const auto length = readInteger<std::uint32_t>(blob, lengthOffset, Endian::big);
    const auto bytes = length ? bytesAt(blob, 0, *length) : std::nullopt;
    if (!bytes) return std::nullopt;
    const auto version = readInteger<std::uint32_t>(*bytes, versionOffset, Endian::big);
    const auto hashOffset = readInteger<std::uint32_t>(*bytes, hashOffsetOffset, Endian::big);
    const auto specialSlots = readInteger<std::uint32_t>(*bytes, specialSlotsOffset, Endian::big);
    const auto slots = readInteger<std::uint32_t>(*bytes, codeSlotsOffset, Endian::big);
    const auto codeLimit = readInteger<std::uint32_t>(*bytes, codeLimitOffset, Endian::big);
    const auto hashSize = readInteger<std::uint8_t>(*bytes, hashSizeOffset, Endian::big);
    const auto hashType = readInteger<std::uint8_t>(*bytes, hashTypeOffset, Endian::big);
    const auto pageSize = readInteger<std::uint8_t>(*bytes, pageSizeOffset, Endian::big);
    if (!version || !hashOffset || !specialSlots || !slots || !codeLimit || !hashSize ||
        !hashType || !pageSize || !isKnownHashType(*hashType))
        return std::nullopt;

    const auto type = static_cast<CodeHashType>(*hashType);
    const auto limit = effectiveCodeLimit(*bytes, *version, *codeLimit);
    if (*hashSize != hashLength(type) || !limit ||
        !bytesAt(*bytes, *hashOffset, std::uint64_t{*slots} * *hashSize) ||
        std::uint64_t{*specialSlots} * *hashSize > *hashOffset)
        return std::nullopt;
    return CodeDirectory{
        *bytes,        *version, type,        *hashSize, *pageSize,
        *specialSlots, *slots,   *hashOffset, *limit,    teamIdentifier(*bytes, *version)};
}

std::optional<ByteView> specialSlotHash(const CodeDirectory& directory, std::uint32_t slot) {
    if (slot == 0 || slot > directory.specialSlotCount) return std::nullopt;
    return bytesAt(directory.bytes, directory.hashOffset - std::uint64_t{slot} * directory.hashSize,
                   directory.hashSize);
}

}  // namespace morvane
