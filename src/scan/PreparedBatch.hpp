#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/Category.hpp"
#include "model/Fix.hpp"
#include "model/HitList.hpp"
#include "model/RootPath.hpp"
#include "model/RowHits.hpp"

namespace morvane {

class PublishedSignatures;

// Some hits of one root in one block, in discovery order. Most roots (each loose file) have one,
// kept in place of a list, so the thread that files the batch has no list of it to give back.
class RootHitList {
  public:
    void push_back(const BinaryHit* hit);
    [[nodiscard]] bool empty() const { return first_ == nullptr; }
    // The hits join `row`, which takes over the list when it has none yet.
    void moveTo(RowHits& row, const SharedHitBlock& block) &&;

  private:
    [[nodiscard]] std::span<const BinaryHit* const> view() const;

    const BinaryHit* first_ = nullptr;
    std::vector<const BinaryHit*> all_;  // every hit, once there is more than one
};

// The hits of one block under one bundle root, with what the root's row needs of them.
struct RootHits {
    RootPath root;  // a part of a hit's path in the block where it can be
    // Made with the batch when asked for, for a root the signatures lacked or were not checked
    // for: the row made for the root keeps `root`, and the roots without a signature take this.
    std::optional<std::string> rootCopy;
    std::size_t rootHash = 0;  // rootHash(root)
    Category category = Category::other;
    Fix plainFix = Fix::manual;  // the fix of the root with neither an Apple signature nor arm64
    bool arm64 = false;          // some hit has "arm64" among its names
    // isBundle of the root's last hit, and of its last legacy-only hit.
    bool isBundle = false;
    bool legacyIsBundle = false;
    // The root's entry in the signatures the batch was checked against, if it was.
    bool isSigned = false;
    bool isAppleSigned = false;
    RootHitList hits;
    RootHitList legacyHits;  // those that pass isLegacyOnly
};

// One block of hits grouped by bundle root, worked out once on any thread, so that whoever files
// it into the rows handles each root once and never looks at a single hit.
struct PreparedBatch {
    SharedHitBlock block;
    std::vector<RootHits> roots;  // in the order of their first hit
    // The roots with a legacy-only hit, in the order of their first legacy-only hit.
    std::vector<std::uint32_t> legacyOrder;
    // The version of the signatures the roots were looked up in, when they were.
    std::optional<std::uint64_t> signaturesVersion;
};

// The hash a root is filed under.
[[nodiscard]] std::size_t rootHash(std::string_view root);

// Groups the block's hits by bundleRoot; a root views its first hit's path where it can, else its
// string is made here. The roots are looked up in the signatures published at the time, when
// given, and with `copyRoots` a copy of each root they lack is made here too, so that the thread
// filing the batch looks up and copies none.
[[nodiscard]] PreparedBatch prepareBatch(SharedHitBlock block, bool copyRoots = false,
                                         const PublishedSignatures* signatures = nullptr);

}  // namespace morvane
