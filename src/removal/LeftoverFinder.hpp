#pragma once

#include <string>
#include <vector>

#include "model/BundleGroup.hpp"
#include "platform/BundleHolders.hpp"
#include "platform/BundleInfo.hpp"
#include "removal/Leftover.hpp"

namespace morvane {

struct LeftoverFolders {
    std::string home;                        // the user's Library is home + "/Library"
    std::string systemLibrary = "/Library";  // holds the system-wide agent, daemon, helper folders
};

// The support files of the applications among `groups` (roots ending in ".app"), in group order:
// per application the places named after its bundle identifier, then the two folders named after
// the application (fuzzy, switched off). Only existing paths are proposed, each at most once per
// call. Reads the file system only; folders it cannot list add nothing.
//
// `groups` are all the rows about to be removed. An identifier that one of `otherHolders` names
// for a bundle that still exists and is none of `groups` (nor inside one) belongs to software
// that stays: none of its places is proposed. Of the listed folders, an entry whose name
// continues the identifier with "." is switched on; one in which the identifier runs straight
// on into more characters may be another vendor's, so it is fuzzy and switched off (not offered
// at all in Preferences/ByHost); an identifier without a "." is not looked for in them.
// An identifier or name that is empty, "." or "..", or holds "/" or NUL matches nothing, so a
// bundle cannot point the search at a parent or whole folder.
[[nodiscard]] std::vector<Leftover> findLeftovers(
    const std::vector<BundleGroup>& groups, const LeftoverFolders& folders,
    const BundleInfo& bundleInfo, const std::vector<const BundleHolders*>& otherHolders);

}  // namespace morvane
