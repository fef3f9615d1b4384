/*
 * Walks the applications folders, then the support folders, and collects the paths of the bundles
 * found under each identifier, with a flag telling whether the search was cut. Each call of
 * index() makes one Search, which looks up earlier Info.plist reads in remembered_ while filling a
 * new map of its own. That map replaces remembered_ once the last walk is over, all under one
 * lock.
 */
#include "removal/ApplicationFolders.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string_view>

#include "model/Classification.hpp"
#include "platform/BundleLayout.hpp"

namespace morvane {

namespace {

// A copy, since the next readdir may overwrite the entry it returned before.
struct ListedEntry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

using Listing = std::unique_ptr<DIR, int (*)(DIR*)>;

// The entries of an open folder, without "." and "..".
std::vector<ListedEntry> entriesOf(const Listing& listing) {
    std::vector<ListedEntry> entries;
    // readdir returns null at the end and on an error alike, so a listing that fails midway yields
    // the entries read until then.
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back({std::string(name), entry->d_type});
    }
    return entries;
}

// A real folder, not a link to one: a link could lead back up and round for ever.
bool isRealFolder(const std::string& path, unsigned char type) {
    // Some file systems do not report a type; only then is the extra lstat needed, which sees a
    // link as a link.
    if (type != DT_UNKNOWN) return type == DT_DIR;
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

constexpr long long nanosecondsPerSecond = 1'000'000'000;

// One integer per time lets FileState compare with plain equality: 1 s and 5 ns give
// 1'000'000'005.
long long nanoseconds(const timespec& time) {
    return static_cast<long long>(time.tv_sec) * nanosecondsPerSecond + time.tv_nsec;
}

}  // namespace

// One walk over the folders: the identifiers it finds, and the Info.plist reads it can take from
// the walk before.
class ApplicationFolders::Search {
  public:
    // Keeps references only, so all three arguments must outlive the search.
    Search(const RememberedByRoot& before, const BundleInfo& bundleInfo, const HolderBounds& bounds)
        : before_(before), bundleInfo_(bundleInfo), bounds_(bounds) {}

    // Looks for bundles down to `levels` below `folder`; a folder left unlisted at that depth
    // cuts the search when `deeperIsCut`. A folder that cannot be listed is passed over.
    void walk(const std::string& folder, int levels, bool deeperIsCut) {
        const Listing listing(::opendir(folder.c_str()), ::closedir);
        if (!listing) return;
        // Checked after opening, so a folder that cannot be opened neither counts nor cuts. The
        // count runs on over all walks of one search.
        if (listed_ == bounds_.folders) {
            cut_ = true;
            return;
        }
        ++listed_;
        for (const auto& entry : entriesOf(listing)) {
            const std::string path = folder + "/" + entry.name;
            // The name alone decides here, and a bundle is not descended into.
            if (hasBundleExtension(entry.name)) {
                consider(path);
            } else if (isRealFolder(path, entry.type)) {
                // With 3 levels the start folder lists Vendor at 3, Vendor lists Product at 2, and
                // Product lists Helper.app at 1; a plain folder beside Helper.app is not opened.
                if (levels > 1)
                    walk(path, levels - 1, deeperIsCut);
                else if (deeperIsCut)
                    cut_ = true;
            }
        }
    }

    // Moves the result out, as remembered() does with its map, so call each once and after the
    // last walk.
    [[nodiscard]] BundleIdentifierIndex index() {
        return BundleIdentifierIndex(std::move(found_), cut_);
    }
    [[nodiscard]] RememberedByRoot remembered() { return std::move(after_); }

  private:
    void consider(const std::string& root) {
        // A bundle without an identifier stays out of the result but is still remembered, so it is
        // not read again while unchanged.
        auto identifier = identifierOf(root);
        if (identifier) found_[*identifier].push_back(root);
    }

    std::optional<std::string> identifierOf(const std::string& root) {
        // Taken before the read: if the file changes in between, the older state is stored, and
        // the next search sees a difference and reads again.
        const FileState state = infoPlistState(root);
        // Only bundles met in this walk are carried over, so those that are gone drop out of the
        // memory.
        if (const auto it = before_.find(root); it != before_.end() && it->second.state == state)
            return after_.insert_or_assign(root, it->second).first->second.identifier;
        const auto keys = bundleInfo_.keys(root);
        auto identifier = keys ? keys->bundleIdentifier : std::nullopt;
        after_.insert_or_assign(root, Remembered{state, identifier});
        return identifier;
    }

    static FileState infoPlistState(const std::string& root) {
        struct stat info {};
        // A missing file gives the default state, whose size of -1 no real file has; two such
        // states compare equal.
        if (::stat(bundleLayout(root).infoPlist.c_str(), &info) != 0) return {};
#ifdef __APPLE__
        const timespec modified = info.st_mtimespec, changed = info.st_ctimespec;
#else
        const timespec modified = info.st_mtim, changed = info.st_ctim;
#endif
        // The change time also shows an edit that kept the size and put the modification time
        // back.
        return {static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino), static_cast<long long>(info.st_size),
                nanoseconds(modified), nanoseconds(changed)};
    }

    const RememberedByRoot& before_;
    const BundleInfo& bundleInfo_;
    const HolderBounds& bounds_;
    RememberedByRoot after_;
    RootsByIdentifier found_;
    std::size_t listed_ = 0;
    bool cut_ = false;
};

HolderFolders ApplicationFolders::standardFolders(const std::string& home,
                                                  const std::string& systemRoot) {
    return {{systemRoot + "/Applications", home + "/Applications",
             systemRoot + "/System/Applications", systemRoot + "/System/Library/CoreServices"},
            {systemRoot + "/Library/Application Support", home + "/Library/Application Support"}};
}

BundleIdentifierIndex ApplicationFolders::index() const {
    const std::lock_guard lock(searching_);
    Search search(remembered_, bundleInfo_, bounds_);
    for (const auto& folder : folders_.applications)
        search.walk(folder, bounds_.applicationDepth, true);
    for (const auto& folder : folders_.support) search.walk(folder, bounds_.supportDepth, false);
    // Only now may the old map be replaced: the walks read it through a reference.
    remembered_ = search.remembered();
    return search.index();
}

}  // namespace morvane
