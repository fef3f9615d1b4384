#pragma once

#include "signing/AppleAnchor.hpp"
#include "signing/SignInfoReader.hpp"

namespace morvane::cli {

// Whose signatures the Apple check trusts, and under which path prefixes.
struct AppleTrust {
    TrustedAnchors anchors;
    PathPrefixes prefixes;
};

// Apple's roots under the system's folders. Each build of the program links one definition: a
// test build trusts a test chain in a folder of its own instead, so no test needs Apple's key or
// writes into a system folder.
[[nodiscard]] AppleTrust appleTrust();

}  // namespace morvane::cli
