#pragma once

#include <cstddef>
#include <cstdint>

namespace morvane::macho {

// The first four bytes of Mach-O files, read as a big-endian number.
inline constexpr std::uint32_t fatMagic = 0xCAFEBABE;    // universal, 32-bit entries
inline constexpr std::uint32_t fatMagic64 = 0xCAFEBABF;  // universal, 64-bit entries
inline constexpr std::uint32_t fatCigam = 0xBEBAFECA;    // universal stored byte-swapped
inline constexpr std::uint32_t fatCigam64 = 0xBFBAFECA;

// The first four bytes of a single-architecture file, read as a little-endian number.
inline constexpr std::uint32_t machMagic = 0xFEEDFACE;    // 32-bit, little-endian file
inline constexpr std::uint32_t machMagic64 = 0xFEEDFACF;  // 64-bit, little-endian file
inline constexpr std::uint32_t machCigam = 0xCEFAEDFE;    // 32-bit, big-endian file
inline constexpr std::uint32_t machCigam64 = 0xCFFAEDFE;  // 64-bit, big-endian file

// A universal header: magic and entry count, then the entries, all big-endian. An entry holds
// CPU type, CPU subtype, offset and size (32-bit fields, or 64-bit offset and size), then an
// alignment and, in 64-bit entries, a reserved word.
inline constexpr std::uint32_t universalEntriesOffset = 8;
inline constexpr std::uint32_t universalEntrySize32 = 20;
inline constexpr std::uint32_t universalEntrySize64 = 32;
// Real universal files hold a handful of slices; more is a damaged or hostile header.
inline constexpr std::uint32_t maxUniversalEntries = 64;

// Everything the architectures of a file are read from lies in its first bytes: the largest
// universal table that is accepted takes 2056.
inline constexpr std::size_t headerReadLimit = 4096;
static_assert(universalEntriesOffset + maxUniversalEntries * universalEntrySize64 <=
              headerReadLimit);

inline constexpr std::uint32_t cpuTypeI386 = 0x7;
inline constexpr std::uint32_t cpuTypeArm = 0xC;
inline constexpr std::uint32_t cpuTypePowerPC = 0x12;
inline constexpr std::uint32_t cpuTypeX86_64 = 0x1000007;
inline constexpr std::uint32_t cpuTypeArm64 = 0x100000C;
inline constexpr std::uint32_t cpuTypePowerPC64 = 0x1000012;

// The high byte of a CPU subtype holds feature flags, not the subtype.
inline constexpr std::uint32_t cpuSubtypeFeatureMask = 0xFF000000;
inline constexpr std::uint32_t cpuSubtypeArm64e = 2;

}  // namespace morvane::macho
