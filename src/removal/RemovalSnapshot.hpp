#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/BundleGroup.hpp"
#include "removal/Leftover.hpp"
#include "removal/RootOnDisk.hpp"

namespace morvane {

// What the confirmation sheet showed, as the disk held it when the sheet opened: each row's root
// read whole, and which object each leftover was. A move goes ahead only while the disk still
// matches it.
struct RemovalSnapshot {
    std::map<std::string, RootOnDisk> roots;
    std::map<std::string, std::optional<ItemIdentity>> leftovers;
};

// Reads the roots of `groups`. Any thread.
[[nodiscard]] std::map<std::string, RootOnDisk> readRootsOnDisk(
    const std::vector<BundleGroup>& groups);
// The identities of the leftovers' paths. Any thread.
[[nodiscard]] std::map<std::string, std::optional<ItemIdentity>> leftoverIdentities(
    const std::vector<Leftover>& leftovers);

// Why an item is left in place right before its move, if it is.
enum class MoveCheck {
    unchanged,        // it may move
    protectedAtMove,  // it is or lies in a protected folder however spelled (isProtectedAtMove)
    changed,          // the disk no longer holds what the sheet showed, or the sheet showed nothing
};

// The check of a row's root, with the root as the disk holds it now.
struct RootCheck {
    MoveCheck result = MoveCheck::unchanged;
    RootOnDisk now;
};

// Reads the root again through the folder its move goes from and compares it whole with the
// snapshot's reading; a root that holds arm64 code now is never moved. Any thread.
[[nodiscard]] RootCheck checkRootBeforeMove(const ItemInFolder& root,
                                            const RemovalSnapshot& snapshot);
// Compares the leftover's identity, through the folder its move goes from, with the snapshot's.
// Any thread.
[[nodiscard]] MoveCheck checkLeftoverBeforeMove(const ItemInFolder& leftover,
                                                const RemovalSnapshot& snapshot);

}  // namespace morvane
