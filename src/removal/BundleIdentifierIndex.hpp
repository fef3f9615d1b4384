#pragma once

#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/BundleHolders.hpp"
#include "platform/BundleInfo.hpp"

namespace morvane {

// The bundle identifiers of the bundle roots a scan recorded. A value: built once, then read.
class BundleIdentifierIndex final : public BundleHolders {
  public:
    BundleIdentifierIndex() = default;
    explicit BundleIdentifierIndex(RootsByIdentifier rootsByIdentifier)
        : rootsByIdentifier_(std::move(rootsByIdentifier)) {}

    [[nodiscard]] RootsByIdentifier rootsHolding(
        const std::set<std::string>& identifiers) const override;

    [[nodiscard]] const RootsByIdentifier& all() const { return rootsByIdentifier_; }

  private:
    RootsByIdentifier rootsByIdentifier_;
};

// Reads the identifier of every distinct bundle root among `hitPaths` (files of every
// architecture), roots in first-seen order. Safe on any thread; when `stop` is requested it
// ends early with what it has read.
[[nodiscard]] BundleIdentifierIndex indexBundleIdentifiers(const std::vector<std::string>& hitPaths,
                                                           const BundleInfo& bundleInfo,
                                                           std::stop_token stop = {});

}  // namespace morvane
