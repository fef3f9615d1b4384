#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/BundleGroup.hpp"
#include "model/HitList.hpp"
#include "model/SignInfo.hpp"
#include "scan/PreparedBatch.hpp"
#include "scan/RowBlocks.hpp"

namespace morvane {

class UnsignedRoots;

// The signatures new rows take their fixes from, with their version when known: a batch looked up
// in that very version brings each root's entry along, so its roots are not looked up again.
struct RowSignatures {
    RowSignatures(const SignatureMap& map,  // NOLINT(google-explicit-constructor)
                  std::optional<std::uint64_t> version = std::nullopt)
        : map(map), version(version) {}

    const SignatureMap& map;
    std::optional<std::uint64_t> version;
};

// The place of `category` in ascending category order (by raw value), 0 to 6: rows are kept in
// one bucket per category, in that order.
[[nodiscard]] std::size_t bucketOf(Category category);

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
    // Adds a batch whose block was appended to allHits since the last rebuild or append; new rows
    // take over its roots and lists. `unsignedRoots`, when given, is told of each row made.
    void append(PreparedBatch batch, bool intelOnly, const RowSignatures& signatures,
                UnsignedRoots* unsignedRoots = nullptr);

    [[nodiscard]] const std::vector<BundleGroup>& rows() const;
    // The disk showed arm64 code under `root` that its hits do not name (a part of the bundle the
    // scan did not see): its row, if any, keeps its code as a row with an arm64 hit would.
    void markHoldsArm64(const std::string& root, const SignatureMap& signatures);

  private:
    static constexpr std::size_t bucketCount = allCategories.size();
    struct Place {
        std::size_t bucket;
        std::size_t ordinal;
    };

    void clear();
    BundleGroup& rowAt(const Place& place);
    BundleGroup* rowOf(const RootHits& rootHits);
    BundleGroup* rowOf(std::size_t hash, std::string_view root);
    // The signatures as the batch being filed finds them.
    struct BatchSignatures {
        const SignatureMap& map;
        bool checked;  // the batch's roots were looked up in `map` as it is
    };
    struct Signature {
        bool isSigned;
        bool isApple;
    };
    [[nodiscard]] static Signature signatureOf(const RootHits& rootHits,
                                               const BatchSignatures& signatures);
    static void markArm64(BundleGroup& row, const RootHits& rootHits,
                          const BatchSignatures& signatures);
    void markArm64(const RootHits& rootHits, const BatchSignatures& signatures);
    void addRootHits(const SharedHitBlock& block, RootHits& rootHits, RootHitList& shown,
                     bool isBundle, const BatchSignatures& signatures,
                     UnsignedRoots* unsignedRoots);
    void makeRow(const SharedHitBlock& block, RootHits& rootHits, RootHitList& shown, bool isBundle,
                 const BatchSignatures& signatures, UnsignedRoots* unsignedRoots);
    void mergeNewRows() const;

    // Sorted by category, first-seen within; rows added since the last read wait in newRows_.
    mutable std::vector<BundleGroup> rows_;
    mutable std::array<std::size_t, bucketCount> bucketSize_{};  // rows of each category in rows_
    // In blocks rather than one growing list: rows are held once and then moved into rows_, so
    // a list grown by doubling would hold up to twice their room beside the merged rows.
    mutable std::array<RowBlocks, bucketCount> newRows_;
    // The places of the rows by the hash of their root, in one flat table (open addressing, at
    // most half full) of one word a row and no allocation per row; the caller tells rows of equal
    // hashes apart by their roots, so no root is kept twice.
    class PlaceTable {
      public:
        void clear();
        void add(std::size_t hash, const Place& place);
        // The first place filed under `hash` that `matches`, or none.
        template <typename Matches>
        [[nodiscard]] std::optional<Place> find(std::size_t hash, const Matches& matches) const {
            if (slots_.empty()) return std::nullopt;
            const std::size_t mask = slots_.size() - 1;
            const auto tag = static_cast<std::uint32_t>(hash);
            for (std::size_t at = tag & mask; slots_[at].used(); at = (at + 1) & mask) {
                if (slots_[at].tag != tag) continue;
                const Place candidate = slots_[at].place();
                if (matches(candidate)) return candidate;
            }
            return std::nullopt;
        }

      private:
        // The low half of the hash, which places the slot (the table stays below 2^32 slots), and
        // the place as ordinal * bucketCount + bucket + 1, 0 while free.
        struct Slot {
            std::uint32_t tag = 0;
            std::uint32_t code = 0;
            [[nodiscard]] bool used() const { return code != 0; }
            [[nodiscard]] Place place() const {
                return {(code - 1) % bucketCount, (code - 1) / bucketCount};
            }
        };

        void insert(const Slot& slot);

        std::vector<Slot> slots_;  // a power of two of them, or none
        std::size_t used_ = 0;
    };
    PlaceTable placeOfRootHash_;
    // Roots with an arm64 file but no row yet, as when the rows show only legacy-only files.
    std::unordered_set<RootPath> arm64WithoutRow_;
};

}  // namespace morvane
