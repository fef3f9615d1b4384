#include "removal/MoveProtection.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "homebrew/LexicalPath.hpp"
#include "removal/Deletability.hpp"
#include "removal/VolumeNames.hpp"

namespace morvane {

namespace {

#ifdef O_PATH
constexpr int climbFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // searching is all it needs
#else
constexpr int climbFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

bool isProtectedSpelling(std::string_view path) {
    static const auto prefixKeys = [] {
        std::array<std::string, protectedPrefixes.size()> keys;
        std::transform(protectedPrefixes.begin(), protectedPrefixes.end(), keys.begin(),
                       [](std::string_view prefix) { return volumeNameKey(prefix); });
        return keys;
    }();
    std::string key = volumeNameKey(path);
    if (!key.ends_with('/')) key += '/';
    // In a protected folder, that folder itself, or a folder that holds one.
    return std::any_of(prefixKeys.begin(), prefixKeys.end(), [&](const std::string& prefix) {
        return key.starts_with(prefix) || prefix.starts_with(key);
    });
}

ItemIdentity identityOf(const struct stat& info) {
    return ItemIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

// The protected folders and the folders that hold them, as the disk has them now (links in their
// paths followed); one missing on this machine is left out.
struct ProtectedObjects {
    std::vector<ItemIdentity> folders;
    std::vector<ItemIdentity> holders;

    static bool has(const std::vector<ItemIdentity>& list, const ItemIdentity& identity) {
        return std::find(list.begin(), list.end(), identity) != list.end();
    }
};

void addIdentity(const std::string& path, std::vector<ItemIdentity>& to) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) to.push_back(identityOf(info));
}

ProtectedObjects protectedObjectsNow() {
    ProtectedObjects objects;
    for (const std::string_view prefix : protectedPrefixes) {
        addIdentity(std::string(prefix), objects.folders);
        for (std::size_t slash = prefix.find('/'); slash + 1 < prefix.size();
             slash = prefix.find('/', slash + 1))
            addIdentity(slash == 0 ? "/" : std::string(prefix.substr(0, slash)), objects.holders);
    }
    return objects;
}

// Climbs from the open folder to the root folder by ".."; true when one on the way is a protected
// folder, and when the way up cannot be followed (then the item is not known to be outside one).
bool climbsThroughProtected(int folderFd, const ProtectedObjects& objects) {
    int fd = ::openat(folderFd, ".", climbFlags);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) ::close(fd);
        return true;
    }
    for (;;) {
        const ItemIdentity here = identityOf(info);
        if (ProtectedObjects::has(objects.folders, here)) break;
        const int up = ::openat(fd, "..", climbFlags);
        ::close(fd);
        fd = up;
        if (fd < 0 || ::fstat(fd, &info) != 0) break;
        if (identityOf(info) == here) {  // the root folder is its own parent
            ::close(fd);
            return false;
        }
    }
    if (fd >= 0) ::close(fd);
    return true;
}

}  // namespace

bool isProtectedAtMove(const ItemInFolder& item) {
    const std::string_view path = item.path();
    if (isProtectedSpelling(path) || isProtectedSpelling(lexicallyNormalized(path))) return true;
    // Without its folder nothing is there to move either.
    if (item.folder() < 0) return false;
    const ProtectedObjects objects = protectedObjectsNow();
    if (const auto itself = item.identity();
        itself && (ProtectedObjects::has(objects.folders, *itself) ||
                   ProtectedObjects::has(objects.holders, *itself)))
        return true;
    return climbsThroughProtected(item.folder(), objects);
}

bool isProtectedAtMove(std::string_view path) {
    return isProtectedAtMove(ItemInFolder(std::string(path)));
}

}  // namespace morvane
