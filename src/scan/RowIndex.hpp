#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/BundleGroup.hpp"
#include "model/HitList.hpp"
#include "model/SignInfo.hpp"
#include "scan/PreparedBatch.hpp"

namespace morvane {

// The rows of the results table: the hits (only the legacy-only ones when `intelOnly`) gathered by
// bundle root in first-seen order, classified, and stably sorted by category; `hasArm64` comes
// from all hits, filtered or not, and an Apple signature of a root makes its fix `apple`.
// Rows share the hits with the hit list. Appending a prepared batch keeps them equal to a rebuild
// from all hits at a cost proportional to the batch's roots, not its hits (fixes use the
// signatures given at each call); new rows are put in their category's place only when the rows
// are next read.
class RowIndex {
  public:
    // Rebuilds every row from scratch.
    void rebuild(const HitList& allHits, bool intelOnly, const SignatureMap& signatures);
    // Adds a batch whose block was appended to allHits since the last rebuild or append.
    void append(const PreparedBatch& batch, bool intelOnly, const SignatureMap& signatures);

    [[nodiscard]] const std::vector<BundleGroup>& rows() const;

  private:
    static constexpr std::size_t bucketCount = 7;
    struct Place {
        std::size_t bucket;
        std::size_t ordinal;
    };

    void clear();
    BundleGroup& rowAt(const Place& place);
    void markArm64(const RootHits& rootHits);
    void addRootHits(const SharedHitBlock& block, const RootHits& rootHits, bool intelOnly,
                     const SignatureMap& signatures);
    void updateRowsGainingArm64(const SignatureMap& signatures);
    void mergeNewRows() const;

    // Sorted by category, first-seen within; rows added since the last read wait in newRows_.
    mutable std::vector<BundleGroup> rows_;
    mutable std::array<std::size_t, bucketCount> bucketSize_{};  // rows of each category in rows_
    mutable std::array<std::vector<BundleGroup>, bucketCount> newRows_;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_map<std::string, Place, TextHash, std::equal_to<>> placeOfRoot_;
    std::unordered_set<std::string, TextHash, std::equal_to<>> arm64Roots_;
    std::vector<std::string> rootsGainingArm64_;
};

}  // namespace morvane
