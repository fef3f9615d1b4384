/*
 * Builds the result rows in one go by filling a temporary index and returning its rows.
 */
#include "scan/Grouping.hpp"

#include "scan/RowIndex.hpp"

namespace morvane {

std::vector<BundleGroup> groupHits(const std::vector<BinaryHit>& allHits, bool intelOnly,
                                   const SignatureMap& signatures) {
    RowIndex index;
    index.rebuild(allHits, intelOnly, signatures);
    return index.rows();
}

}  // namespace morvane
