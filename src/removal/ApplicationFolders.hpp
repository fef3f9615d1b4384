#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/BundleInfo.hpp"
#include "removal/BundleIdentifierIndex.hpp"

namespace morvane {

// Where the bundles that may hold a bundle identifier are looked for.
struct HolderFolders {
    std::vector<std::string> applications;  // at any depth, up to the bound
    std::vector<std::string> support;       // to a fixed depth, where helper applications live
};

// How far a search for holders goes. A search that stops at the depth of an applications folder,
// or at the number of folders, is cut: a bundle it did not reach may hold any identifier. Below
// `supportDepth` no bundle is looked for at all.
struct HolderBounds {
    int applicationDepth = 12;     // levels below an applications folder
    int supportDepth = 3;          // levels below a support folder ("Vendor/Product/Helper.app")
    std::size_t folders = 20'000;  // folders listed in one search, over all the folders
};

// The bundles in the folders where bundles are installed, found by listing them: every bundle
// folder (".app", ".framework", ".plugin" and the like) and no folder inside one, nor any folder
// reached through a link. Listed afresh on every search; an Info.plist is read again only when
// it changed since it was last read. The windows' leftover searches share it, each on a thread
// of its own: one search at a time.
class ApplicationFolders {
  public:
    // /Applications, ~/Applications, /System/Applications and /System/Library/CoreServices, and
    // the Application Support folders of the system and the user; the system's folders under
    // `systemRoot` (tests put them in a folder of their own).
    [[nodiscard]] static HolderFolders standardFolders(const std::string& home,
                                                       const std::string& systemRoot = "");

    ApplicationFolders(HolderFolders folders, const BundleInfo& bundleInfo,
                       HolderBounds bounds = {})
        : folders_(std::move(folders)), bounds_(bounds), bundleInfo_(bundleInfo) {}

    // The identifiers of the bundles there now. Any thread; blocks while another search runs.
    [[nodiscard]] BundleIdentifierIndex index() const;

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
    using RememberedByRoot = std::unordered_map<std::string, Remembered>;
    class Search;

    HolderFolders folders_;
    HolderBounds bounds_;
    const BundleInfo& bundleInfo_;
    mutable std::mutex searching_;         // guards remembered_
    mutable RememberedByRoot remembered_;  // of the bundles the last search found
};

}  // namespace morvane
