#pragma once

#include <map>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/BundleInfo.hpp"

namespace morvane {

// Bundle roots by the bundle identifier they hold.
using RootsByIdentifier = std::map<std::string, std::vector<std::string>>;

// Bundles known to hold bundle identifiers (the applications installed, the bundles a scan
// recorded), so support files named after an identifier are only proposed for removal when no
// other bundle still uses them. A value: built once, then read.
class BundleIdentifierIndex {
  public:
    BundleIdentifierIndex() = default;
    // `cut`: the search that made it stopped at one of its bounds, so a bundle it did not reach
    // may hold any identifier.
    explicit BundleIdentifierIndex(RootsByIdentifier rootsByIdentifier, bool cut = false)
        : rootsByIdentifier_(std::move(rootsByIdentifier)), cut_(cut) {}

    // Every identifier known that is one of `identifiers` or begins with one of them ("com.vendor"
    // brings "com.vendor.other" and "com.vendorx" too), with the roots of the bundles holding it.
    // The roots may include bundles that have gone or changed since.
    [[nodiscard]] RootsByIdentifier holdersBeginningWith(
        const std::set<std::string>& identifiers) const;

    [[nodiscard]] const RootsByIdentifier& all() const { return rootsByIdentifier_; }
    [[nodiscard]] bool cut() const { return cut_; }

  private:
    RootsByIdentifier rootsByIdentifier_;
    bool cut_ = false;
};

// Reads the identifier of every distinct bundle root among `hitPaths` (files of every
// architecture), roots in first-seen order. Safe on any thread; when `stop` is requested it
// ends early with what it has read.
[[nodiscard]] BundleIdentifierIndex indexBundleIdentifiers(const std::vector<std::string>& hitPaths,
                                                           const BundleInfo& bundleInfo,
                                                           std::stop_token stop = {});

}  // namespace morvane
