#pragma once

#include <string>
#include <vector>

#include "model/BundleGroup.hpp"
#include "platform/BundleInfo.hpp"
#include "removal/Leftover.hpp"

namespace morvane {

struct LeftoverFolders {
    std::string home;                        // the user's Library is home + "/Library"
    std::string systemLibrary = "/Library";  // holds the system-wide agent, daemon, helper folders
};

// The support files of the applications among `groups` (roots ending in ".app"), in group order:
// per application the places named after its bundle identifier (switched on), then the two
// folders named after the application (fuzzy, switched off). Only existing paths are proposed,
// each at most once per call. Reads the file system only; folders it cannot list add nothing.
// An identifier or name that is empty, "." or "..", or holds "/" or NUL matches nothing, so a
// bundle cannot point the search at a parent or whole folder.
[[nodiscard]] std::vector<Leftover> findLeftovers(const std::vector<BundleGroup>& groups,
                                                  const LeftoverFolders& folders,
                                                  const BundleInfo& bundleInfo);

}  // namespace morvane
