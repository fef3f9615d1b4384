#include "signing/SliceChoice.hpp"

#include <array>
#include <vector>

#include "macho/MachOFormat.hpp"
#include "signing/ByteReader.hpp"

namespace morvane {

namespace {

using macho::fatMagic;
using macho::fatMagic64;
using macho::thinMagics;
constexpr std::uint64_t fatHeaderSize = macho::universalEntriesOffset;
constexpr std::uint64_t fatEntrySize32 = macho::universalEntrySize32;
constexpr std::uint64_t fatEntrySize64 = macho::universalEntrySize64;
// Real universal files hold a handful of slices; more is a damaged or hostile header.
constexpr std::uint32_t maxSlices = 64;

constexpr std::uint32_t cpuTypeArm64 = 0x0100000C;
constexpr std::uint32_t cpuTypeX86_64 = 0x01000007;
constexpr std::uint32_t cpuSubtypeArm64e = 2;
constexpr std::uint32_t cpuSubtypeFeatureMask = 0xFF000000;

struct Slice {
    std::uint32_t cpuType = 0;
    std::uint32_t cpuSubtype = 0;
    FileRange range;
};

std::optional<Slice> readEntry(ByteView entry, bool wide) {
    const auto cpuType = readInteger<std::uint32_t>(entry, 0, Endian::big);
    const auto cpuSubtype = readInteger<std::uint32_t>(entry, 4, Endian::big);
    std::optional<std::uint64_t> offset, size;
    if (wide) {
        offset = readInteger<std::uint64_t>(entry, 8, Endian::big);
        size = readInteger<std::uint64_t>(entry, 16, Endian::big);
    } else {
        offset = readInteger<std::uint32_t>(entry, 8, Endian::big);
        size = readInteger<std::uint32_t>(entry, 12, Endian::big);
    }
    if (!cpuType || !cpuSubtype || !offset || !size) return std::nullopt;
    return Slice{*cpuType, *cpuSubtype, {*offset, *size}};
}

std::optional<std::vector<Slice>> readSlices(const FileReader& file, std::uint32_t count,
                                             bool wide) {
    const auto entrySize = wide ? fatEntrySize64 : fatEntrySize32;
    const auto table = file.read(fatHeaderSize, entrySize * count);
    if (!table) return std::nullopt;
    std::vector<Slice> slices;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto entry = bytesAt(*table, i * entrySize, entrySize);
        const auto slice = entry ? readEntry(*entry, wide) : std::nullopt;
        if (!slice) return std::nullopt;
        slices.push_back(*slice);
    }
    return slices;
}

int preference(const Slice& slice) {
    if (slice.cpuType == cpuTypeArm64)
        return (slice.cpuSubtype & ~cpuSubtypeFeatureMask) == cpuSubtypeArm64e ? 0 : 1;
    return slice.cpuType == cpuTypeX86_64 ? 2 : 3;
}

const Slice& preferredSlice(const std::vector<Slice>& slices) {
    const Slice* best = &slices.front();
    for (const auto& slice : slices)
        if (preference(slice) < preference(*best)) best = &slice;
    return *best;
}

bool liesInside(const FileReader& file, FileRange range) {
    return range.offset <= file.size() && range.size <= file.size() - range.offset;
}

// The slices of a universal file, or the whole file as one slice of a single Mach-O.
std::optional<std::vector<Slice>> slicesOf(const FileReader& file) {
    const auto header = file.read(0, fatHeaderSize);
    if (!header) return std::nullopt;
    const auto magic = readInteger<std::uint32_t>(*header, 0, Endian::big);
    for (const auto thin : thinMagics)
        if (magic == thin) return std::vector<Slice>{{0, 0, {0, file.size()}}};
    if (magic != fatMagic && magic != fatMagic64) return std::nullopt;
    const auto count = readInteger<std::uint32_t>(*header, 4, Endian::big);
    if (!count || *count == 0 || *count > maxSlices) return std::nullopt;
    return readSlices(file, *count, magic == fatMagic64);
}

}  // namespace

std::optional<FileRange> chooseSlice(const FileReader& file) {
    const auto slices = slicesOf(file);
    if (!slices) return std::nullopt;
    const auto range = preferredSlice(*slices).range;
    if (!liesInside(file, range)) return std::nullopt;
    return range;
}

std::vector<FileRange> allSlices(const FileReader& file) {
    std::vector<FileRange> ranges;
    const auto slices = slicesOf(file);
    if (!slices) return ranges;
    for (const auto& slice : *slices) {
        if (!liesInside(file, slice.range)) return {};
        ranges.push_back(slice.range);
    }
    return ranges;
}

}  // namespace morvane
