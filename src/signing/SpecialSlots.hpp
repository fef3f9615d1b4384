#pragma once

#include <cstdint>
#include <optional>

#include "macho/ByteReader.hpp"
#include "signing/CodeDirectory.hpp"

namespace morvane {

inline constexpr std::uint32_t slotInfoPlist = 1;
inline constexpr std::uint32_t slotRequirements = 2;
inline constexpr std::uint32_t slotResourceDirectory = 3;
inline constexpr std::uint32_t slotEntitlements = 5;
inline constexpr std::uint32_t slotDerEntitlements = 7;

// The items special slots can seal, each absent when the code has none.
struct SealedItems {
    std::optional<ByteView> infoPlist;
    std::optional<ByteView> requirements;
    std::optional<ByteView> resourceDirectory;  // the bundle's CodeResources file
    std::optional<ByteView> entitlements;
    std::optional<ByteView> derEntitlements;
};

// True when `slot` of the directory holds a hash other than all zeros: the slot seals its item.
[[nodiscard]] bool sealsSlot(const CodeDirectory& directory, std::uint32_t slot);

// True when every special slot of `directory` that seals an item matches that item's hash. An
// item that is sealed but missing does not match; a zero hash or a slot beyond the directory's
// count seals nothing.
[[nodiscard]] bool specialSlotsMatch(const CodeDirectory& directory, const SealedItems& items);

}  // namespace morvane
