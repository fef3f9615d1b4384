#include "removal/TrashMoves.hpp"

#include <algorithm>

#include "removal/Deletability.hpp"

namespace morvane {

bool isAtOrUnder(std::string_view path, std::string_view top) {
    if (!path.starts_with(top)) return false;
    return path.size() == top.size() || path[top.size()] == '/';
}

std::vector<BinaryHit> withoutHitsUnder(const std::vector<BinaryHit>& hits,
                                        const std::vector<std::string>& moved) {
    std::vector<BinaryHit> kept;
    kept.reserve(hits.size());
    for (const auto& hit : hits) {
        const bool gone = std::any_of(moved.begin(), moved.end(), [&](const std::string& top) {
            return isAtOrUnder(hit.path, top);
        });
        if (!gone) kept.push_back(hit);
    }
    return kept;
}

RootMoves moveDeletableRoots(const std::vector<BundleGroup>& groups,
                             const std::set<std::string>& roots, const SignatureMap& signatures,
                             Trash& trash) {
    RootMoves result;
    for (const auto& group : groups) {
        if (!roots.contains(group.root) || !isDeletable(group, signatures)) continue;
        if (auto failure = trash.moveToTrash(group.root)) {
            if (!result.message) result.message = std::move(failure);
            continue;
        }
        result.moved.push_back(group.root);
    }
    return result;
}

}  // namespace morvane
