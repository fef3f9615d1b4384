#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace morvane {

// Bundle roots by the bundle identifier they hold.
using RootsByIdentifier = std::map<std::string, std::vector<std::string>>;

// Knows bundles that hold bundle identifiers (the applications installed, the bundles a scan
// recorded), so support files named after an identifier are only proposed for removal when no
// other bundle still uses them.
class BundleHolders {
  public:
    virtual ~BundleHolders() = default;
    // For each of `identifiers`, the roots of the bundles known to hold it; an identifier no
    // known bundle holds may be missing. The roots may include bundles that have gone since.
    [[nodiscard]] virtual RootsByIdentifier rootsHolding(
        const std::set<std::string>& identifiers) const = 0;
};

}  // namespace morvane
