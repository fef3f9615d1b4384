#pragma once

#include <vector>

#include "model/BinaryHit.hpp"
#include "model/BundleGroup.hpp"
#include "model/SignInfo.hpp"

namespace morvane {

// The rows of the results table: the hits (only the legacy-only ones when `intelOnly`) gathered by
// bundle root in first-seen order, classified, then stably sorted by category. `hasArm64` comes
// from all hits, filtered or not; an Apple signature of a root makes its fix `apple`.
[[nodiscard]] std::vector<BundleGroup> groupHits(const std::vector<BinaryHit>& allHits,
                                                 bool intelOnly, const SignatureMap& signatures);

}  // namespace morvane
