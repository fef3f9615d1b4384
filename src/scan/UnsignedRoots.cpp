#include "scan/UnsignedRoots.hpp"

#include <numeric>

#include "scan/RowIndex.hpp"

namespace morvane {

UnsignedRoots UnsignedRoots::of(const std::vector<BundleGroup>& rows,
                                const SignatureMap& signatures, std::uint64_t version) {
    UnsignedRoots roots(version);
    for (const BundleGroup& row : rows)
        if (!signatures.contains(row.root))
            roots.byBucket_[bucketOf(row.category)].push_back(row.root.str());
    return roots;
}

void UnsignedRoots::rowMade(const BundleGroup& row, std::optional<std::string> copy,
                            bool isSigned) {
    if (!complete_ || isSigned) return;
    if (!copy) {
        complete_ = false;
        return;
    }
    byBucket_[bucketOf(row.category)].push_back(std::move(*copy));
}

std::vector<std::string> UnsignedRoots::take() && {
    std::vector<std::string> roots;
    roots.reserve(
        std::accumulate(byBucket_.begin(), byBucket_.end(), std::size_t{0},
                        [](std::size_t n, const auto& bucket) { return n + bucket.size(); }));
    for (auto& bucket : byBucket_)
        for (auto& root : bucket) roots.push_back(std::move(root));
    return roots;
}

}  // namespace morvane
