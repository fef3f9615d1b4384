#include "signing/SpecialSlots.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "signing/Digest.hpp"

namespace morvane {

bool sealsSlot(const CodeDirectory& directory, std::uint32_t slot) {
    const auto hash = specialSlotHash(directory, slot);
    return hash && std::ranges::any_of(*hash, [](std::byte b) { return b != std::byte{0}; });
}

bool specialSlotsMatch(const CodeDirectory& directory, const SealedItems& items) {
    // The other slots the platform defines (the top directory, the representation-specific slot
    // and the launch constraints) are not checked: we do not know what they seal.
    const std::array<std::pair<std::uint32_t, const std::optional<ByteView>*>, 5> checked = {{
        {slotInfoPlist, &items.infoPlist},
        {slotRequirements, &items.requirements},
        {slotResourceDirectory, &items.resourceDirectory},
        {slotEntitlements, &items.entitlements},
        {slotDerEntitlements, &items.derEntitlements},
    }};
    return std::ranges::all_of(checked, [&](const auto& entry) {
        const auto& [slot, item] = entry;
        if (!sealsSlot(directory, slot)) return true;
        return item->has_value() &&
               digestStartsWith(directory.hashType, **item, *specialSlotHash(directory, slot));
    });
}

}  // namespace morvane
