#include "scan/RowIndex.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "model/Category.hpp"
#include "model/Classification.hpp"
#include "scan/UnsignedRoots.hpp"

namespace morvane {

std::size_t bucketOf(Category category) {
    static const auto buckets = [] {
        std::array<Category, allCategories.size()> sorted = allCategories;
        std::sort(sorted.begin(), sorted.end(), categoryLess);
        std::array<std::size_t, allCategories.size()> bucket{};
        for (std::size_t i = 0; i < sorted.size(); ++i)
            bucket[static_cast<std::size_t>(sorted[i])] = i;
        return bucket;
    }();
    return buckets[static_cast<std::size_t>(category)];
}

void RowIndex::clear() {
    rows_.clear();
    bucketSize_.fill(0);
    for (auto& bucket : newRows_) bucket.clear();
    placeOfRootHash_.clear();
    arm64WithoutRow_.clear();
}

void RowIndex::rebuild(const HitList& allHits, bool intelOnly, const SignatureMap& signatures) {
    clear();
    for (const auto& block : allHits.blocks()) append(prepareBatch(block), intelOnly, signatures);
}

// A root whose hits all have arm64 code shows none of them when only legacy-only hits are shown,
// yet its row, when one comes, keeps its code.
void RowIndex::append(PreparedBatch batch, bool intelOnly, const RowSignatures& signatures,
                      UnsignedRoots* unsignedRoots) {
    const BatchSignatures looked{
        signatures.map, signatures.version && batch.signaturesVersion == signatures.version};
    if (!intelOnly) {
        for (auto& rootHits : batch.roots)
            addRootHits(batch.block, rootHits, rootHits.hits, rootHits.isBundle, looked,
                        unsignedRoots);
        return;
    }
    for (const auto& rootHits : batch.roots)
        if (rootHits.legacyHits.empty()) markArm64(rootHits, looked);
    for (const auto index : batch.legacyOrder) {
        auto& rootHits = batch.roots[index];
        addRootHits(batch.block, rootHits, rootHits.legacyHits, rootHits.legacyIsBundle, looked,
                    unsignedRoots);
    }
}

const std::vector<BundleGroup>& RowIndex::rows() const {
    mergeNewRows();
    return rows_;
}

BundleGroup& RowIndex::rowAt(const Place& place) {
    const std::size_t bucketStart = std::accumulate(
        bucketSize_.begin(), bucketSize_.begin() + static_cast<long>(place.bucket), std::size_t{0});
    if (place.ordinal < bucketSize_[place.bucket]) return rows_[bucketStart + place.ordinal];
    return newRows_[place.bucket][place.ordinal - bucketSize_[place.bucket]];
}

BundleGroup* RowIndex::rowOf(const RootHits& rootHits) {
    return rowOf(rootHits.rootHash, rootHits.root);
}

BundleGroup* RowIndex::rowOf(std::size_t hash, std::string_view root) {
    const auto place =
        placeOfRootHash_.find(hash, [&](const Place& at) { return rowAt(at).root == root; });
    return place ? &rowAt(*place) : nullptr;
}

void RowIndex::PlaceTable::clear() {
    slots_.clear();
    used_ = 0;
}

void RowIndex::PlaceTable::add(std::size_t hash, const Place& place) {
    if (2 * (used_ + 1) > slots_.size()) {
        auto old =
            std::exchange(slots_, std::vector<Slot>(std::max<std::size_t>(16, 2 * slots_.size())));
        for (const Slot& slot : old)
            if (slot.used()) insert(slot);
    }
    const std::size_t code = place.ordinal * bucketCount + place.bucket + 1;
    if (code > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many rows");
    insert({static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(code)});
    ++used_;
}

void RowIndex::PlaceTable::insert(const Slot& slot) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = slot.tag & mask;
    while (slots_[at].used()) at = (at + 1) & mask;
    slots_[at] = slot;
}

void RowIndex::markHoldsArm64(const std::string& root, const SignatureMap& signatures) {
    BundleGroup* row = rowOf(rootHash(root), root);
    if (!row || row->hasArm64) return;
    row->hasArm64 = true;
    row->fix = suggestFix(row->root, isAppleSigned(signatures, row->root), true);
}

RowIndex::Signature RowIndex::signatureOf(const RootHits& rootHits,
                                          const BatchSignatures& signatures) {
    if (signatures.checked) return {rootHits.isSigned, rootHits.isAppleSigned};
    const auto entry = signatures.map.find(rootHits.root);
    const bool isSigned = entry != signatures.map.end();
    return {isSigned, isSigned && entry->second.isApple};
}

// A root whose arm64 file arrives after its row was made now keeps its code.
void RowIndex::markArm64(BundleGroup& row, const RootHits& rootHits,
                         const BatchSignatures& signatures) {
    if (!rootHits.arm64 || row.hasArm64) return;
    row.hasArm64 = true;
    row.fix = suggestFix(row.root, signatureOf(rootHits, signatures).isApple, true);
}

void RowIndex::markArm64(const RootHits& rootHits, const BatchSignatures& signatures) {
    if (!rootHits.arm64) return;
    if (BundleGroup* row = rowOf(rootHits)) {
        markArm64(*row, rootHits, signatures);
    } else {
        arm64WithoutRow_.insert(rootHits.root);
    }
}

// The root's shown hits join its row, which is made on the root's first shown hit.
void RowIndex::addRootHits(const SharedHitBlock& block, RootHits& rootHits, RootHitList& shown,
                           bool isBundle, const BatchSignatures& signatures,
                           UnsignedRoots* unsignedRoots) {
    BundleGroup* row = rowOf(rootHits);
    if (!row) {
        makeRow(block, rootHits, shown, isBundle, signatures, unsignedRoots);
        return;
    }
    markArm64(*row, rootHits, signatures);
    row->isBundle = isBundle;  // the last hit of a root decides
    std::move(shown).moveTo(row->hits, block);
}

void RowIndex::makeRow(const SharedHitBlock& block, RootHits& rootHits, RootHitList& shown,
                       bool isBundle, const BatchSignatures& signatures,
                       UnsignedRoots* unsignedRoots) {
    const auto [isSigned, isApple] = signatureOf(rootHits, signatures);
    BundleGroup row;
    row.root = std::move(rootHits.root);
    row.category = rootHits.category;
    row.isBundle = isBundle;
    const bool arm64Before = !arm64WithoutRow_.empty() && arm64WithoutRow_.erase(row.root) > 0;
    row.hasArm64 = rootHits.arm64 || arm64Before;
    row.fix =
        isApple || row.hasArm64 ? suggestFix(row.root, isApple, row.hasArm64) : rootHits.plainFix;
    const std::size_t bucket = bucketOf(row.category);
    placeOfRootHash_.add(rootHits.rootHash,
                         Place{bucket, bucketSize_[bucket] + newRows_[bucket].size()});
    std::move(shown).moveTo(row.hits, block);
    if (unsignedRoots) unsignedRoots->rowMade(row, std::move(rootHits.rootCopy), isSigned);
    newRows_[bucket].push_back(std::move(row));
}

// Puts each category's new rows after its existing ones.
void RowIndex::mergeNewRows() const {
    const std::size_t waiting =
        std::accumulate(newRows_.begin(), newRows_.end(), std::size_t{0},
                        [](std::size_t n, const auto& bucket) { return n + bucket.size(); });
    if (waiting == 0) return;
    std::vector<BundleGroup> merged;
    merged.reserve(rows_.size() + waiting);
    auto existing = rows_.begin();
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket) {
        const auto end = existing + static_cast<long>(bucketSize_[bucket]);
        std::move(existing, end, std::back_inserter(merged));
        existing = end;
        bucketSize_[bucket] += newRows_[bucket].size();
        newRows_[bucket].moveAllTo(merged);
    }
    rows_ = std::move(merged);
}

}  // namespace morvane
