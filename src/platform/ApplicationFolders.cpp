#include "platform/ApplicationFolders.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string_view>

#include "platform/BundleLayout.hpp"

namespace morvane {

namespace {

constexpr std::string_view applicationSuffix = ".app";

struct ListedEntry {
    std::string name;
    bool folder = false;  // a real folder, not a link to one
};

bool isRealFolder(const std::string& path, unsigned char type) {
    if (type != DT_UNKNOWN) return type == DT_DIR;
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entries of a folder, without "." and ".."; none when it cannot be listed.
std::vector<ListedEntry> entriesOf(const std::string& folder) {
    std::vector<ListedEntry> entries;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) return entries;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back(
            {std::string(name), isRealFolder(folder + "/" + std::string(name), entry->d_type)});
    }
    return entries;
}

constexpr long long nanosecondsPerSecond = 1'000'000'000;

long long nanoseconds(const timespec& time) {
    return static_cast<long long>(time.tv_sec) * nanosecondsPerSecond + time.tv_nsec;
}

}  // namespace

std::optional<std::string> ApplicationFolders::identifierOf(const std::string& root) const {
    FileState state;
    struct stat info {};
    if (::stat(bundleLayout(root).infoPlist.c_str(), &info) == 0) {
#ifdef __APPLE__
        const timespec modified = info.st_mtimespec, changed = info.st_ctimespec;
#else
        const timespec modified = info.st_mtim, changed = info.st_ctim;
#endif
        state = {static_cast<unsigned long long>(info.st_dev),
                 static_cast<unsigned long long>(info.st_ino), static_cast<long long>(info.st_size),
                 nanoseconds(modified), nanoseconds(changed)};
    }
    if (const auto it = remembered_.find(root);
        it != remembered_.end() && it->second.state == state)
        return it->second.identifier;
    const auto keys = bundleInfo_.keys(root);
    auto identifier = keys ? keys->bundleIdentifier : std::nullopt;
    remembered_[root] = {state, identifier};
    return identifier;
}

std::vector<std::string> ApplicationFolders::standardFolders(const std::string& home) {
    return {"/Applications", home + "/Applications"};
}

RootsByIdentifier ApplicationFolders::rootsHolding(const std::set<std::string>& identifiers) const {
    RootsByIdentifier holders;
    if (identifiers.empty()) return holders;
    const std::lock_guard lock(asking_);
    const auto consider = [&](const std::string& root) {
        const auto identifier = identifierOf(root);
        if (identifier && identifiers.contains(*identifier)) holders[*identifier].push_back(root);
    };
    for (const auto& folder : folders_) {
        for (const auto& entry : entriesOf(folder)) {
            const std::string path = folder + "/" + entry.name;
            if (entry.name.ends_with(applicationSuffix)) {
                consider(path);
                continue;
            }
            if (!entry.folder) continue;
            for (const auto& inner : entriesOf(path))
                if (inner.name.ends_with(applicationSuffix)) consider(path + "/" + inner.name);
        }
    }
    return holders;
}

}  // namespace morvane
