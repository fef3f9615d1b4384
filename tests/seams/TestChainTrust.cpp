// The trust of morvane-scan's test build: one anchor and one Apple prefix from the environment,
// so end-to-end tests can sign fixtures with a test chain in a temporary folder.
#include <cstdlib>

#include "cli/AppleTrust.hpp"

namespace morvane::cli {

AppleTrust appleTrust() {
    AppleTrust trust;
    if (const char* hex = std::getenv("MORVANE_TEST_ANCHOR"))
        if (const auto fingerprint = fingerprintFromHex(hex))
            trust.anchors.fingerprints.push_back(*fingerprint);
    if (const char* prefix = std::getenv("MORVANE_TEST_APPLE_PREFIX"))
        trust.prefixes.emplace_back(prefix);
    return trust;
}

}  // namespace morvane::cli
