#pragma once

#include <cstdint>
#include <optional>

#include "macho/ByteReader.hpp"
#include "macho/MachOFormat.hpp"

namespace morvane {

// One entry of a universal header: which CPU a slice is for and where it lies in the file. The
// range is as stored; whether it lies inside the file is for the caller to check.
struct UniversalEntry {
    std::uint32_t cpuType = 0;
    std::uint32_t cpuSubtype = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The header at the start of a Mach-O or universal file, read from a view of its first bytes,
// which must outlive it. Every read is checked against the view, so no number from the file
// leads outside it. Small enough to live inline: the scan reads one per file.
class MachOHeader {
  public:
    enum class Kind { thin, universal };

    // Absent unless `bytes` hold at least 8 bytes that begin with a Mach-O magic in either byte
    // order or a universal magic; a byte-swapped universal header is refused.
    [[nodiscard]] static std::optional<MachOHeader> read(ByteView bytes) {
        const auto start = bytesAt(bytes, 0, startSize);
        if (!start) return std::nullopt;
        // Both fields lie inside the 8 bytes, so every read below succeeds.
        const auto big = *readInteger<std::uint32_t>(*start, 0, Endian::big);
        const auto second = *readInteger<std::uint32_t>(*start, 4, Endian::big);
        if (big == macho::fatMagic || big == macho::fatMagic64)
            return MachOHeader(bytes, Kind::universal, big == macho::fatMagic64, second);
        const auto little = *readInteger<std::uint32_t>(*start, 0, Endian::little);
        if (little == macho::machMagic || little == macho::machMagic64)
            return MachOHeader(bytes, Kind::thin, false,
                               *readInteger<std::uint32_t>(*start, 4, Endian::little));
        if (little == macho::machCigam || little == macho::machCigam64)
            return MachOHeader(bytes, Kind::thin, false, second);
        return std::nullopt;
    }

    [[nodiscard]] Kind kind() const { return kind_; }
    // Of a single-architecture file: its CPU type, read in the file's own byte order.
    [[nodiscard]] std::uint32_t thinCpuType() const { return field_; }
    // Of a universal file: the entry count as stored, which nothing has checked yet.
    [[nodiscard]] std::uint32_t storedEntryCount() const { return field_; }

    // The CPU type of universal entry `index`; absent unless the entry's CPU type and subtype
    // both lie inside the bytes.
    [[nodiscard]] std::optional<std::uint32_t> entryCpuType(std::uint32_t index) const {
        const auto fields = bytesAt(bytes_, entryStart(index), cpuFieldsSize);
        if (!fields) return std::nullopt;
        return readInteger<std::uint32_t>(*fields, 0, Endian::big);
    }

    // Universal entry `index` whole; absent unless all of it lies inside the bytes.
    [[nodiscard]] std::optional<UniversalEntry> entry(std::uint32_t index) const {
        const auto fields = bytesAt(bytes_, entryStart(index), entrySize());
        if (!fields) return std::nullopt;
        UniversalEntry entry;
        entry.cpuType = *readInteger<std::uint32_t>(*fields, 0, Endian::big);
        entry.cpuSubtype = *readInteger<std::uint32_t>(*fields, 4, Endian::big);
        if (wideEntries_) {
            entry.offset = *readInteger<std::uint64_t>(*fields, 8, Endian::big);
            entry.size = *readInteger<std::uint64_t>(*fields, 16, Endian::big);
        } else {
            entry.offset = *readInteger<std::uint32_t>(*fields, 8, Endian::big);
            entry.size = *readInteger<std::uint32_t>(*fields, 12, Endian::big);
        }
        return entry;
    }

  private:
    // The magic and the CPU type or entry count.
    static constexpr std::uint64_t startSize = 8;
    // The CPU type and subtype at the start of every universal entry.
    static constexpr std::uint64_t cpuFieldsSize = 8;

    MachOHeader(ByteView bytes, Kind kind, bool wideEntries, std::uint32_t field)
        : bytes_(bytes), kind_(kind), wideEntries_(wideEntries), field_(field) {}

    [[nodiscard]] std::uint64_t entrySize() const {
        return wideEntries_ ? macho::universalEntrySize64 : macho::universalEntrySize32;
    }
    // Cannot overflow: a 32-bit index times at most 32.
    [[nodiscard]] std::uint64_t entryStart(std::uint32_t index) const {
        return macho::universalEntriesOffset + std::uint64_t{index} * entrySize();
    }

    ByteView bytes_;
    Kind kind_;
    bool wideEntries_;
    std::uint32_t field_;
};

}  // namespace morvane
