#pragma once

#include <string>
#include <vector>

#include "model/BundleGroup.hpp"
#include "platform/BundleInfo.hpp"
#include "removal/BundleIdentifierIndex.hpp"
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
// `groups` are all the rows about to be removed. A bundle that `holders` names for an identifier,
// that holds it now and is none of `groups` (nor inside one) stays: none of the places of that
// identifier is proposed. Of the listed folders, an entry whose name continues the identifier
// with "." is switched on; one in which the identifier runs straight on into more characters may
// be another vendor's, so it is fuzzy and switched off (not offered at all in
// Preferences/ByHost); an identifier without a "." is not looked for in them. An entry named
// after several identifiers of applications or of bundles that stay belongs to the longest: it
// is proposed only for that application, and not at all when a bundle that stays holds it. When
// one of `holders` was cut short by its bounds, every identifier match is only a guess.
// An identifier or name that is empty, "." or "..", or holds "/" or NUL matches nothing, so a
// bundle cannot point the search at a parent or whole folder.
[[nodiscard]] std::vector<Leftover> findLeftovers(
    const std::vector<BundleGroup>& groups, const LeftoverFolders& folders,
    const BundleInfo& bundleInfo, const std::vector<const BundleIdentifierIndex*>& holders);

}  // namespace morvane
