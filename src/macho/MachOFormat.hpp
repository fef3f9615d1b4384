#pragma once

#include <array>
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
inline constexpr std::array<std::uint32_t, 4> thinMagics = {machMagic, machMagic64, machCigam,
                                                            machCigam64};

inline constexpr std::uint32_t universalEntrySize32 = 20;
inline constexpr std::uint32_t universalEntrySize64 = 32;
inline constexpr std::uint32_t universalEntriesOffset = 8;

}  // namespace morvane::macho
