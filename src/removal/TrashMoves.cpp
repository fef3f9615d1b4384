#include "removal/TrashMoves.hpp"

#include <algorithm>
#include <iterator>
#include <memory>

#include "removal/Deletability.hpp"

namespace morvane {

bool isAtOrUnder(std::string_view path, std::string_view top) {
    if (!path.starts_with(top)) return false;
    return path.size() == top.size() || path[top.size()] == '/';
}

MovedPaths::MovedPaths(std::vector<std::string> moved) : moved_(std::move(moved)) {
    for (const auto& path : moved_) {
        byPath_.insert(path);
        if (movedLength_.size() <= path.size()) movedLength_.resize(path.size() + 1);
        movedLength_[path.size()] = true;
    }
}

bool MovedPaths::isMoved(std::string_view path) const {
    return path.size() < movedLength_.size() && movedLength_[path.size()] && byPath_.contains(path);
}

// Only the path itself and its leading parts that end before a "/" can be what moved.
bool MovedPaths::covers(std::string_view path) const {
    if (isMoved(path)) return true;
    const std::size_t longest = std::min(path.size(), movedLength_.size());
    for (std::size_t i = 1; i < longest; ++i)
        if (path[i] == '/' && isMoved(path.substr(0, i))) return true;
    return false;
}

HitList withoutHitsUnder(const HitList& hits, const std::vector<std::string>& moved) {
    const MovedPaths gone(moved);
    auto isGone = [&](const BinaryHit& hit) { return gone.covers(hit.path); };
    HitList kept;
    for (const auto& block : hits.blocks()) {
        if (std::none_of(block->begin(), block->end(), isGone)) {
            kept.append(block);
            continue;
        }
        auto rest = std::make_shared<HitBlock>();
        std::copy_if(block->begin(), block->end(), std::back_inserter(*rest),
                     [&](const BinaryHit& hit) { return !isGone(hit); });
        kept.append(std::move(rest));
    }
    return kept;
}

std::vector<std::string> deletableRoots(const std::vector<BundleGroup>& groups,
                                        const std::set<std::string>& roots,
                                        const SignatureMap& signatures) {
    std::vector<std::string> deletable;
    std::string key;
    for (const auto& group : groups)
        if (containsRoot(roots, group.root, key) && isDeletable(group, signatures))
            deletable.push_back(group.root);
    return deletable;
}

RootMoves moveRoots(const std::vector<std::string>& roots, Trash& trash) {
    RootMoves result;
    for (const auto& root : roots) {
        if (auto failure = trash.moveToTrash(root)) {
            if (!result.message) result.message = std::move(failure);
            continue;
        }
        result.moved.push_back(root);
    }
    return result;
}

}  // namespace morvane
