#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/Category.hpp"
#include "model/HitList.hpp"
#include "model/RootPath.hpp"

namespace morvane {

// The hits of one block under one bundle root, with what the root's row needs of them.
struct RootHits {
    RootPath root;  // a part of a hit's path in the block where it can be
    // Made with the batch when asked for: the row made for the root keeps `root`, and the roots
    // without a signature take this one.
    std::optional<std::string> rootCopy;
    std::size_t rootHash = 0;  // rootHash(root)
    Category category = Category::other;
    bool arm64 = false;  // some hit has "arm64" among its names
    // isBundle of the root's last hit, and of its last legacy-only hit.
    bool isBundle = false;
    bool legacyIsBundle = false;
    std::vector<const BinaryHit*> hits;        // in discovery order
    std::vector<const BinaryHit*> legacyHits;  // those that pass isLegacyOnly
};

// One block of hits grouped by bundle root, worked out once on any thread, so that whoever files
// it into the rows handles each root once and never looks at a single hit.
struct PreparedBatch {
    SharedHitBlock block;
    std::vector<RootHits> roots;  // in the order of their first hit
    // The roots with a legacy-only hit, in the order of their first legacy-only hit.
    std::vector<std::uint32_t> legacyOrder;
};

// The hash a root is filed under.
[[nodiscard]] std::size_t rootHash(std::string_view root);

// Groups the block's hits by bundleRoot; a root views its first hit's path where it can, else its
// string is made here, and with `copyRoots` a copy of each is made here too, so that the thread
// filing the batch copies none.
[[nodiscard]] PreparedBatch prepareBatch(SharedHitBlock block, bool copyRoots = false);

}  // namespace morvane
