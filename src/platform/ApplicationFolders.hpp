#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/BundleHolders.hpp"
#include "platform/BundleInfo.hpp"

namespace morvane {

// The applications in the applications folders, found by listing them: each folder's ".app"
// entries and those of its subfolders (so /Applications/Old/Editor.app counts, but nothing
// inside an application). Listed afresh on every question; an Info.plist is read again only
// when it changed since it was last read (the question is asked while a sheet opens). The
// windows' leftover searches share it, each on a thread of its own: one question at a time.
class ApplicationFolders final : public BundleHolders {
  public:
    // The usual folders: /Applications and home + "/Applications".
    [[nodiscard]] static std::vector<std::string> standardFolders(const std::string& home);

    ApplicationFolders(std::vector<std::string> folders, const BundleInfo& bundleInfo)
        : folders_(std::move(folders)), bundleInfo_(bundleInfo) {}

    [[nodiscard]] RootsByIdentifier rootsHolding(
        const std::set<std::string>& identifiers) const override;

  private:
    // The Info.plist's identity and times when it was read.
    struct FileState {
        unsigned long long device = 0, inode = 0;
        long long size = -1, modified = 0, changed = 0;  // times in nanoseconds
        bool operator==(const FileState&) const = default;
    };
    struct Remembered {
        FileState state;
        std::optional<std::string> identifier;
    };

    [[nodiscard]] std::optional<std::string> identifierOf(const std::string& root) const;

    std::vector<std::string> folders_;
    const BundleInfo& bundleInfo_;
    mutable std::mutex asking_;                                       // guards remembered_
    mutable std::unordered_map<std::string, Remembered> remembered_;  // by root
};

}  // namespace morvane
