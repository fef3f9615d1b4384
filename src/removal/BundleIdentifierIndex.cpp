#include "removal/BundleIdentifierIndex.hpp"

#include <unordered_set>

#include "model/Classification.hpp"

namespace morvane {

RootsByIdentifier BundleIdentifierIndex::holdersBeginningWith(
    const std::set<std::string>& identifiers) const {
    RootsByIdentifier found;
    for (const auto& identifier : identifiers) {
        // The map is sorted, so the identifiers beginning with this one follow it.
        for (auto it = rootsByIdentifier_.lower_bound(identifier);
             it != rootsByIdentifier_.end() && it->first.starts_with(identifier); ++it)
            found.insert(*it);
    }
    return found;
}

BundleIdentifierIndex indexBundleIdentifiers(const std::vector<std::string>& hitPaths,
                                             const BundleInfo& bundleInfo, std::stop_token stop) {
    RootsByIdentifier byIdentifier;
    std::unordered_set<std::string> seenRoots;
    for (const auto& path : hitPaths) {
        if (stop.stop_requested()) break;
        auto [root, isBundle] = bundleRoot(path);
        if (!isBundle || !seenRoots.insert(root).second) continue;
        const auto keys = bundleInfo.keys(root);
        if (keys && keys->bundleIdentifier)
            byIdentifier[*keys->bundleIdentifier].push_back(std::move(root));
    }
    return BundleIdentifierIndex(std::move(byIdentifier));
}

}  // namespace morvane
