#include "signing/SliceChoice.hpp"

#include <algorithm>
#include <vector>

#include "macho/MachOFormat.hpp"
#include "macho/MachOHeader.hpp"

namespace morvane {

namespace {

using macho::cpuSubtypeArm64e;
using macho::cpuSubtypeFeatureMask;
using macho::cpuTypeArm64;
using macho::cpuTypeX86_64;
using Slice = UniversalEntry;

FileRange rangeOf(const Slice& slice) { return {slice.offset, slice.size}; }

// Unlike the architecture reader, which names what it can, a damaged table gives no slices: a
// signature is only judged on a header that is whole.
std::optional<std::vector<Slice>> universalSlices(const MachOHeader& header) {
    const auto count = header.storedEntryCount();
    if (count == 0 || count > macho::maxUniversalEntries) return std::nullopt;
    std::vector<Slice> slices;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto slice = header.entry(i);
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
    // The largest universal table that is accepted lies inside these bytes.
    const auto bytes = file.read(0, std::min<std::uint64_t>(file.size(), macho::headerReadLimit));
    if (!bytes) return std::nullopt;
    const auto header = MachOHeader::read(*bytes);
    if (!header) return std::nullopt;
    if (header->kind() == MachOHeader::Kind::thin)
        return std::vector<Slice>{{.offset = 0, .size = file.size()}};
    return universalSlices(*header);
}

}  // namespace

std::optional<FileRange> chooseSlice(const FileReader& file) {
    const auto slices = slicesOf(file);
    if (!slices) return std::nullopt;
    const auto range = rangeOf(preferredSlice(*slices));
    if (!liesInside(file, range)) return std::nullopt;
    return range;
}

std::vector<FileRange> allSlices(const FileReader& file) {
    std::vector<FileRange> ranges;
    const auto slices = slicesOf(file);
    if (!slices) return ranges;
    for (const auto& slice : *slices) {
        if (!liesInside(file, rangeOf(slice))) return {};
        ranges.push_back(rangeOf(slice));
    }
    return ranges;
}

}  // namespace morvane
