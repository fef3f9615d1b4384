#include "scan/RowIndex.hpp"

#include <algorithm>
#include <numeric>

#include "model/Category.hpp"
#include "model/Classification.hpp"

namespace morvane {

namespace {

// Bucket of each category in ascending category order (by raw value).
std::size_t bucketOf(Category category) {
    static const auto buckets = [] {
        std::array<Category, allCategories.size()> sorted = allCategories;
        std::sort(sorted.begin(), sorted.end(), categoryLess);
        std::array<std::size_t, allCategories.size()> bucket{};
        for (std::size_t i = 0; i < sorted.size(); ++i) bucket[static_cast<std::size_t>(sorted[i])] = i;
        return bucket;
    }();
    return buckets[static_cast<std::size_t>(category)];
}

bool appleSigned(const SignatureMap& signatures, const std::string& root) {
    const auto it = signatures.find(root);
    return it != signatures.end() && it->second.isApple;
}

}  // namespace

void RowIndex::clear() {
    rows_.clear();
    bucketSize_.fill(0);
    for (auto& bucket : newRows_) bucket.clear();
    placeOfRoot_.clear();
    arm64Roots_.clear();
    rootsGainingArm64_.clear();
}

void RowIndex::rebuild(const std::vector<BinaryHit>& allHits, bool intelOnly,
                       const SignatureMap& signatures) {
    clear();
    append(allHits, intelOnly, signatures);
}

void RowIndex::append(std::span<const BinaryHit> newHits, bool intelOnly,
                      const SignatureMap& signatures) {
    for (const auto& hit : newHits) addHit(hit, intelOnly);
    for (auto& bucket : newRows_)
        for (auto& row : bucket) {
            row.hasArm64 = arm64Roots_.contains(row.root);
            row.fix = suggestFix(row.root, appleSigned(signatures, row.root), row.hasArm64);
        }
    mergeNewRows();
    for (const auto& root : rootsGainingArm64_) {
        const auto place = placeOfRoot_.find(root);
        if (place == placeOfRoot_.end()) continue;
        BundleGroup& row = rowAt(place->second);
        row.hasArm64 = true;
        row.fix = suggestFix(row.root, appleSigned(signatures, row.root), true);
    }
    rootsGainingArm64_.clear();
}

BundleGroup& RowIndex::rowAt(const Place& place) {
    const std::size_t bucketStart =
        std::accumulate(bucketSize_.begin(), bucketSize_.begin() + static_cast<long>(place.bucket),
                        std::size_t{0});
    if (place.ordinal < bucketSize_[place.bucket]) return rows_[bucketStart + place.ordinal];
    return newRows_[place.bucket][place.ordinal - bucketSize_[place.bucket]];
}

void RowIndex::addHit(const BinaryHit& hit, bool intelOnly) {
    const bool arm64 = containsArm64(hit.archs);
    const bool shown = !intelOnly || isLegacyOnly(hit.archs);
    if (!arm64 && !shown) return;
    auto [root, isBundle] = bundleRoot(hit.path);
    if (arm64 && arm64Roots_.insert(root).second) rootsGainingArm64_.push_back(root);
    if (!shown) return;
    if (const auto place = placeOfRoot_.find(root); place != placeOfRoot_.end()) {
        BundleGroup& row = rowAt(place->second);
        row.isBundle = isBundle;
        row.hits.push_back(hit);
        return;
    }
    const Category category = classifyCategory(root);
    const std::size_t bucket = bucketOf(category);
    placeOfRoot_.emplace(root, Place{bucket, bucketSize_[bucket] + newRows_[bucket].size()});
    BundleGroup row;
    row.root = std::move(root);
    row.category = category;
    row.isBundle = isBundle;
    row.hits.push_back(hit);
    newRows_[bucket].push_back(std::move(row));
}

// Puts each category's new rows after its existing ones.
void RowIndex::mergeNewRows() {
    const bool anyNew = std::any_of(newRows_.begin(), newRows_.end(),
                                    [](const auto& bucket) { return !bucket.empty(); });
    if (!anyNew) return;
    std::vector<BundleGroup> merged;
    merged.reserve(rows_.size() + std::accumulate(newRows_.begin(), newRows_.end(), std::size_t{0},
                                                  [](std::size_t n, const auto& b) { return n + b.size(); }));
    auto existing = rows_.begin();
    for (std::size_t bucket = 0; bucket < bucketCount; ++bucket) {
        const auto end = existing + static_cast<long>(bucketSize_[bucket]);
        std::move(existing, end, std::back_inserter(merged));
        existing = end;
        std::move(newRows_[bucket].begin(), newRows_[bucket].end(), std::back_inserter(merged));
        bucketSize_[bucket] += newRows_[bucket].size();
        newRows_[bucket].clear();
    }
    rows_ = std::move(merged);
}

}  // namespace morvane
