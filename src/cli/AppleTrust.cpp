#include "cli/AppleTrust.hpp"

namespace morvane::cli {

AppleTrust appleTrust() { return {appleRootAnchors(), applePathPrefixes()}; }

}  // namespace morvane::cli
