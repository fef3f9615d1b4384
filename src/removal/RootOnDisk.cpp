#include "removal/RootOnDisk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "macho/ArchReader.hpp"
#include "model/Classification.hpp"
#include "platform/FolderAccess.hpp"
#include "scan/FileAttributes.hpp"

namespace morvane {

namespace {

constexpr int openFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Reads the regular file open at `fd`; anything else found there by a race is not read.
void readFile(int fd, std::string path, RootOnDisk& root) {
    const auto attributes = readAttributesOf(fd);
    if (!attributes) {
        root.unreadable.push_back(std::move(path));
        return;
    }
    if (!attributes->isRegularFile) return;
    const HeaderReading header = readHeaderOf(fd);
    if (!header.read) {
        root.unreadable.push_back(std::move(path));
        return;
    }
    if (!header.archs) return;
    root.machOFiles.push_back(
        {std::move(path), attributes->size, attributes->mtime, *header.archs});
}

// Lists one folder of the root, `relative` to the root's own open folder, reading its files and
// adding its subfolders to `folders`. One folder below the root is open at a time, however deep
// the tree, and none is reached through a link.
void readFolder(int rootFd, const std::string& relative, const std::string& rootPath,
                std::vector<std::string>& folders, RootOnDisk& root) {
    const std::string folder = relative == "." ? rootPath : rootPath + "/" + relative;
    const int folderFd = openFolderBeneath(rootFd, relative);
    DIR* listing = folderFd < 0 ? nullptr : ::fdopendir(folderFd);
    if (listing == nullptr) {
        if (folderFd >= 0) ::close(folderFd);
        root.unreadable.push_back(folder);
        return;
    }
    const std::string prefix = relative == "." ? "" : relative + "/";
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (entry->d_type == DT_DIR) {
            folders.push_back(prefix + name);
            continue;
        }
        if (entry->d_type == DT_LNK) continue;
        std::string path = folder + "/" + name;
        const int fd = ::openat(folderFd, name, openFileFlags);
        if (fd < 0) {
            // A folder the listing could not type, or a link, is opened no further here.
            if (errno != ELOOP) root.unreadable.push_back(std::move(path));
            continue;
        }
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
            folders.push_back(prefix + name);
        else
            readFile(fd, std::move(path), root);
        ::close(fd);
    }
    ::closedir(listing);
}

}  // namespace

std::optional<ItemIdentity> identityOf(const std::string& path) {
    return ItemInFolder(path).identity();
}

bool RootOnDisk::holdsArm64() const {
    return std::any_of(machOFiles.begin(), machOFiles.end(),
                       [](const MachOFileOnDisk& file) { return containsArm64(file.archs); });
}

RootOnDisk readRootOnDisk(const ItemInFolder& root) {
    RootOnDisk result;
    result.identity = root.identity();
    if (!result.identity) return result;
    const int fd = ::openat(root.folder(), root.name().c_str(), openFileFlags);
    if (fd < 0) {
        // A link root is moved as a link.
        if (errno != ELOOP) result.unreadable.push_back(root.path());
        return result;
    }
    struct stat info {};
    const bool isFolder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    if (!isFolder) readFile(fd, root.path(), result);
    std::vector<std::string> folders;
    if (isFolder) folders.emplace_back(".");
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        readFolder(fd, folder, root.path(), folders, result);
    }
    ::close(fd);
    std::sort(result.machOFiles.begin(), result.machOFiles.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    std::sort(result.unreadable.begin(), result.unreadable.end());
    return result;
}

RootOnDisk readRootOnDisk(const std::string& root) { return readRootOnDisk(ItemInFolder(root)); }

}  // namespace morvane
