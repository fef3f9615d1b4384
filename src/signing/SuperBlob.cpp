#include "signing/SuperBlob.hpp"

#include <cstdint>

namespace morvane {

namespace {

constexpr std::uint32_t superBlobMagic = 0xFADE0CC0;
constexpr std::uint32_t codeDirectoryMagic = 0xFADE0C02;
constexpr std::uint32_t cmsBlobMagic = 0xFADE0B01;
constexpr std::uint32_t requirementsMagic = 0xFADE0C01;
constexpr std::uint32_t entitlementsMagic = 0xFADE7171;
constexpr std::uint32_t derEntitlementsMagic = 0xFADE7172;
constexpr std::uint32_t slotRequirements = 2;
constexpr std::uint32_t slotEntitlements = 5;
constexpr std::uint32_t slotDerEntitlements = 7;
constexpr std::uint32_t slotCodeDirectory = 0;
constexpr std::uint32_t slotFirstAlternate = 0x1000;
constexpr std::uint32_t alternateSlotCount = 5;
constexpr std::uint32_t slotCms = 0x10000;
constexpr std::uint64_t superBlobHeaderSize = 12;
constexpr std::uint64_t indexEntrySize = 8;
constexpr std::uint64_t blobHeaderSize = 8;

// A blob at `offset`, whole, when its stated length fits inside the SuperBlob.
std::optional<ByteView> blobAt(ByteView superBlob, std::uint32_t offset,
                               std::uint32_t expectedMagic) {
    const auto magic = readInteger<std::uint32_t>(superBlob, offset, Endian::big);
    const auto length =
        readInteger<std::uint32_t>(superBlob, std::uint64_t{offset} + 4, Endian::big);
    if (magic != expectedMagic || !length || *length < blobHeaderSize) return std::nullopt;
    return bytesAt(superBlob, offset, *length);
}

// A blob sealed by a special slot: the first one stored for the slot counts.
bool readSealedBlob(ByteView superBlob, std::uint32_t offset, std::uint32_t magic,
                    std::optional<ByteView>& blob) {
    if (blob) return true;
    blob = blobAt(superBlob, offset, magic);
    return blob.has_value();
}

bool isAlternateSlot(std::uint32_t slot) {
    return slot >= slotFirstAlternate && slot < slotFirstAlternate + alternateSlotCount;
}

}  // namespace

std::optional<SuperBlob> parseSuperBlob(ByteView signature) {
    if (readInteger<std::uint32_t>(signature, 0, Endian::big) != superBlobMagic)
        return std::nullopt;
    const auto length = readInteger<std::uint32_t>(signature, 4, Endian::big);
    const auto count = readInteger<std::uint32_t>(signature, 8, Endian::big);
    if (!length || !count) return std::nullopt;
    const auto superBlob = bytesAt(signature, 0, *length);
    const auto indexEnd = superBlobHeaderSize + std::uint64_t{*count} * indexEntrySize;
    if (!superBlob || indexEnd > *length) return std::nullopt;

    SuperBlob result;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto entry = superBlobHeaderSize + i * indexEntrySize;
        const auto slot = readInteger<std::uint32_t>(*superBlob, entry, Endian::big);
        const auto offset = readInteger<std::uint32_t>(*superBlob, entry + 4, Endian::big);
        // A blob inside the index means the count or an offset is wrong.
        if (!slot || !offset || *offset < indexEnd) return std::nullopt;
        if (*slot == slotCodeDirectory && !result.codeDirectory) {
            result.codeDirectory = blobAt(*superBlob, *offset, codeDirectoryMagic);
            if (!result.codeDirectory) return std::nullopt;
        } else if (isAlternateSlot(*slot)) {
            const auto blob = blobAt(*superBlob, *offset, codeDirectoryMagic);
            if (!blob) return std::nullopt;
            result.alternateDirectories.push_back(*blob);
        } else if (*slot == slotCms && !result.cms) {
            const auto blob = blobAt(*superBlob, *offset, cmsBlobMagic);
            if (!blob) return std::nullopt;
            result.cms = blob->subspan(blobHeaderSize);
        } else if (*slot == slotRequirements) {
            if (!readSealedBlob(*superBlob, *offset, requirementsMagic, result.requirements))
                return std::nullopt;
        } else if (*slot == slotEntitlements) {
            if (!readSealedBlob(*superBlob, *offset, entitlementsMagic, result.entitlements))
                return std::nullopt;
        } else if (*slot == slotDerEntitlements) {
            if (!readSealedBlob(*superBlob, *offset, derEntitlementsMagic, result.derEntitlements))
                return std::nullopt;
        }
    }
    return result;
}

}  // namespace morvane
