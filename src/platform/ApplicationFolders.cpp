#include "platform/ApplicationFolders.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <string_view>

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

}  // namespace

std::vector<std::string> ApplicationFolders::standardFolders(const std::string& home) {
    return {"/Applications", home + "/Applications"};
}

RootsByIdentifier ApplicationFolders::rootsHolding(const std::set<std::string>& identifiers) const {
    RootsByIdentifier holders;
    if (identifiers.empty()) return holders;
    const auto consider = [&](const std::string& root) {
        const auto keys = bundleInfo_.keys(root);
        if (keys && keys->bundleIdentifier && identifiers.contains(*keys->bundleIdentifier))
            holders[*keys->bundleIdentifier].push_back(root);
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
