#include "scan/PreparedBatch.hpp"

#include <bit>
#include <utility>

#include "model/Classification.hpp"
#include "scan/PublishedSignatures.hpp"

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

void groupByRoot(PreparedBatch& batch) {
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
            added.rootHash = hash;
            added.category = classifyCategory(added.root);
            added.plainFix = suggestFix(added.root, false, false);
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
}

// The map is held only while the roots are looked up: a change the main thread makes meanwhile
// goes to a copy.
void lookUpSignatures(PreparedBatch& batch, const PublishedSignatures& signatures) {
    const auto snapshot = signatures.take();
    if (!snapshot.map) return;
    batch.signaturesVersion = snapshot.version;
    for (RootHits& rootHits : batch.roots) {
        const auto entry = snapshot.map->find(rootHits.root);
        rootHits.isSigned = entry != snapshot.map->end();
        rootHits.isAppleSigned = rootHits.isSigned && entry->second.isApple;
    }
}

}  // namespace

void RootHitList::push_back(const BinaryHit* hit) {
    if (!first_) {
        first_ = hit;
        return;
    }
    if (all_.empty()) all_.push_back(first_);
    all_.push_back(hit);
}

std::span<const BinaryHit* const> RootHitList::view() const {
    if (!all_.empty()) return all_;
    return {&first_, first_ ? std::size_t{1} : std::size_t{0}};
}

void RootHitList::moveTo(RowHits& row, const SharedHitBlock& block) && {
    if (all_.empty()) {
        row.append(block, view());
    } else {
        row.append(block, std::move(all_));
    }
}

std::size_t rootHash(std::string_view root) { return std::hash<std::string_view>{}(root); }

PreparedBatch prepareBatch(SharedHitBlock block, bool copyRoots,
                           const PublishedSignatures* signatures) {
    PreparedBatch batch;
    batch.block = std::move(block);
    if (!batch.block) return batch;
    groupByRoot(batch);
    if (signatures) lookUpSignatures(batch, *signatures);
    if (copyRoots) {
        for (RootHits& rootHits : batch.roots)
            if (!rootHits.isSigned) rootHits.rootCopy = rootHits.root.str();
    }
    return batch;
}

}  // namespace morvane
