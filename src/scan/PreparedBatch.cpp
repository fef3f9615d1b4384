#include "scan/PreparedBatch.hpp"

#include <bit>

#include "model/Classification.hpp"

namespace morvane {

namespace {

// The roots of one batch by hash, as indexes into its list: a flat table at most half full, with
// room for every hit, so that no root is copied or allocated for the lookup.
class RootTable {
  public:
    explicit RootTable(std::size_t hits) : slots_(std::bit_ceil(2 * hits + 2), 0) {}

    // The index of the root in `roots`, or the slot to add it at (`found` false).
    struct Lookup {
        bool found = false;
        std::size_t at = 0;  // the index found, or the free slot
    };
    [[nodiscard]] Lookup find(const std::vector<RootHits>& roots, std::size_t hash,
                              std::string_view root) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint32_t slot = slots_[at];
            if (slot == 0) return {false, at};
            const RootHits& known = roots[slot - 1];
            if (known.rootHash == hash && known.root == root) return {true, slot - 1};
        }
    }
    void add(std::size_t freeSlot, std::uint32_t index) { slots_[freeSlot] = index + 1; }

  private:
    std::vector<std::uint32_t> slots_;  // index + 1; 0: free
};

}  // namespace

std::size_t rootHash(std::string_view root) { return std::hash<std::string_view>{}(root); }

PreparedBatch prepareBatch(SharedHitBlock block, bool copyRoots) {
    PreparedBatch batch;
    batch.block = std::move(block);
    if (!batch.block) return batch;
    RootTable table(batch.block->size());
    for (const BinaryHit& hit : *batch.block) {
        const auto within = bundleRootWithin(hit.path);
        BundleRoot spelled;
        if (!within) spelled = bundleRoot(hit.path);
        const std::string_view root = within ? within->root : std::string_view(spelled.root);
        const bool isBundle = within ? within->isBundle : spelled.isBundle;
        const std::size_t hash = rootHash(root);
        auto [found, at] = table.find(batch.roots, hash, root);
        if (!found) {
            table.add(at, static_cast<std::uint32_t>(batch.roots.size()));
            at = batch.roots.size();
            RootHits& added = batch.roots.emplace_back();
            added.root =
                within ? RootPath::within(batch.block, root) : RootPath(std::move(spelled.root));
            if (copyRoots) added.rootCopy = added.root.str();
            added.rootHash = hash;
            added.category = classifyCategory(added.root);
        }
        RootHits& rootHits = batch.roots[at];
        rootHits.arm64 = rootHits.arm64 || containsArm64(hit.archs);
        rootHits.isBundle = isBundle;
        rootHits.hits.push_back(&hit);
        if (!isLegacyOnly(hit.archs)) continue;
        if (rootHits.legacyHits.empty())
            batch.legacyOrder.push_back(static_cast<std::uint32_t>(at));
        rootHits.legacyIsBundle = isBundle;
        rootHits.legacyHits.push_back(&hit);
    }
    return batch;
}

}  // namespace morvane
