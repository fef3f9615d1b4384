#include "removal/RemovalSnapshot.hpp"

#include "removal/MoveProtection.hpp"

namespace morvane {

std::map<std::string, RootOnDisk> readRootsOnDisk(const std::vector<BundleGroup>& groups) {
    std::map<std::string, RootOnDisk> roots;
    for (const auto& group : groups) roots.emplace(group.root, readRootOnDisk(group.root));
    return roots;
}

std::map<std::string, std::optional<ItemIdentity>> leftoverIdentities(
    const std::vector<Leftover>& leftovers) {
    std::map<std::string, std::optional<ItemIdentity>> identities;
    for (const auto& leftover : leftovers)
        identities.emplace(leftover.path, identityOf(leftover.path));
    return identities;
}

RootCheck checkRootBeforeMove(const ItemInFolder& root, const RemovalSnapshot& snapshot) {
    if (isProtectedAtMove(root)) return {MoveCheck::protectedAtMove, {}};
    RootCheck check{MoveCheck::unchanged, readRootOnDisk(root)};
    const auto shown = snapshot.roots.find(root.path());
    if (shown == snapshot.roots.end() || shown->second != check.now || check.now.holdsArm64())
        check.result = MoveCheck::changed;
    return check;
}

MoveCheck checkLeftoverBeforeMove(const ItemInFolder& leftover, const RemovalSnapshot& snapshot) {
    if (isProtectedAtMove(leftover)) return MoveCheck::protectedAtMove;
    const auto shown = snapshot.leftovers.find(leftover.path());
    if (shown == snapshot.leftovers.end() || shown->second != leftover.identity())
        return MoveCheck::changed;
    return MoveCheck::unchanged;
}

}  // namespace morvane
