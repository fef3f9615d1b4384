#pragma once

#include <array>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/BundleGroup.hpp"
#include "model/SignInfo.hpp"

namespace morvane {

// The rows of the results table, kept equal to groupHits(allHits, intelOnly, signatures) while
// hits are appended, at a cost proportional to the appended hits (plus one move of every row when
// new rows appear), so that a growing scan does not rebuild everything per batch.
class RowIndex {
public:
    // Rebuilds every row from scratch.
    void rebuild(const std::vector<BinaryHit>& allHits, bool intelOnly, const SignatureMap& signatures);
    // Adds hits that were appended to allHits since the last rebuild or append.
    void append(std::span<const BinaryHit> newHits, bool intelOnly, const SignatureMap& signatures);

    [[nodiscard]] const std::vector<BundleGroup>& rows() const { return rows_; }

private:
    static constexpr std::size_t bucketCount = 7;
    struct Place {
        std::size_t bucket;
        std::size_t ordinal;
    };

    void clear();
    BundleGroup& rowAt(const Place& place);
    void addHit(const BinaryHit& hit, bool intelOnly);
    void mergeNewRows();

    std::vector<BundleGroup> rows_;                      // sorted by category, first-seen within
    std::array<std::size_t, bucketCount> bucketSize_{};  // rows of each category in rows_
    std::array<std::vector<BundleGroup>, bucketCount> newRows_;
    std::unordered_map<std::string, Place> placeOfRoot_;
    std::unordered_set<std::string> arm64Roots_;
    std::vector<std::string> rootsGainingArm64_;
};

}  // namespace morvane
