#include "scan/PreparedBatch.hpp"

#include <unordered_map>

#include "model/Classification.hpp"

namespace morvane {

std::size_t rootHash(std::string_view root) { return std::hash<std::string_view>{}(root); }

PreparedBatch prepareBatch(SharedHitBlock block, bool copyRoots) {
    PreparedBatch batch;
    batch.block = std::move(block);
    if (!batch.block) return batch;
    std::unordered_map<std::string, std::uint32_t> indexOfRoot;
    for (const BinaryHit& hit : *batch.block) {
        auto [root, isBundle] = bundleRoot(hit.path);
        auto [entry, isNew] = indexOfRoot.try_emplace(
            std::move(root), static_cast<std::uint32_t>(batch.roots.size()));
        if (isNew) {
            RootHits& added = batch.roots.emplace_back();
            added.root = entry->first;
            if (copyRoots) added.rootCopy = added.root;
            added.rootHash = rootHash(added.root);
            added.category = classifyCategory(added.root);
        }
        RootHits& rootHits = batch.roots[entry->second];
        rootHits.arm64 = rootHits.arm64 || containsArm64(hit.archs);
        rootHits.isBundle = isBundle;
        rootHits.hits.push_back(&hit);
        if (!isLegacyOnly(hit.archs)) continue;
        if (rootHits.legacyHits.empty()) batch.legacyOrder.push_back(entry->second);
        rootHits.legacyIsBundle = isBundle;
        rootHits.legacyHits.push_back(&hit);
    }
    return batch;
}

}  // namespace morvane
