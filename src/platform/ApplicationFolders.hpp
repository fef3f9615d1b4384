#pragma once

#include <string>
#include <vector>

#include "platform/BundleHolders.hpp"
#include "platform/BundleInfo.hpp"

namespace morvane {

// The applications in the applications folders, found by listing them: each folder's ".app"
// entries and those of its subfolders (so /Applications/Old/Editor.app counts, but nothing
// inside an application). Listed afresh on every question.
class ApplicationFolders final : public BundleHolders {
  public:
    // The usual folders: /Applications and home + "/Applications".
    [[nodiscard]] static std::vector<std::string> standardFolders(const std::string& home);

    ApplicationFolders(std::vector<std::string> folders, const BundleInfo& bundleInfo)
        : folders_(std::move(folders)), bundleInfo_(bundleInfo) {}

    [[nodiscard]] RootsByIdentifier rootsHolding(
        const std::set<std::string>& identifiers) const override;

  private:
    std::vector<std::string> folders_;
    const BundleInfo& bundleInfo_;
};

}  // namespace morvane
