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
#include "scan/FileAttributes.hpp"

namespace morvane {

namespace {

constexpr int openFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr int openFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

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

// Lists one folder, reading its files and adding its subfolders to `folders`. One folder is open
// at a time, however deep the tree.
void readFolder(const std::string& folder, std::vector<std::string>& folders, RootOnDisk& root) {
    const int folderFd = ::open(folder.c_str(), openFolderFlags);
    DIR* listing = folderFd < 0 ? nullptr : ::fdopendir(folderFd);
    if (listing == nullptr) {
        if (folderFd >= 0) ::close(folderFd);
        root.unreadable.push_back(folder);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        std::string path = folder + "/" + name;
        if (entry->d_type == DT_DIR) {
            folders.push_back(std::move(path));
            continue;
        }
        if (entry->d_type == DT_LNK) continue;
        const int fd = ::openat(folderFd, name, openFileFlags);
        if (fd < 0) {
            // A folder the listing could not type, or a link, is opened no further here.
            if (errno != ELOOP) root.unreadable.push_back(std::move(path));
            continue;
        }
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
            folders.push_back(std::move(path));
        else
            readFile(fd, std::move(path), root);
        ::close(fd);
    }
    ::closedir(listing);
}

}  // namespace

std::optional<ItemIdentity> identityOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return ItemIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

bool RootOnDisk::holdsArm64() const {
    return std::any_of(machOFiles.begin(), machOFiles.end(),
                       [](const MachOFileOnDisk& file) { return containsArm64(file.archs); });
}

RootOnDisk readRootOnDisk(const std::string& root) {
    RootOnDisk result;
    result.identity = identityOf(root);
    if (!result.identity) return result;
    const int fd = ::open(root.c_str(), openFileFlags);
    if (fd < 0) {
        if (errno != ELOOP) result.unreadable.push_back(root);  // a link root is moved as a link
        return result;
    }
    struct stat info {};
    const bool isFolder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    if (!isFolder) readFile(fd, root, result);
    ::close(fd);
    std::vector<std::string> folders;
    if (isFolder) folders.push_back(root);
    while (!folders.empty()) {
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        readFolder(folder, folders, result);
    }
    std::sort(result.machOFiles.begin(), result.machOFiles.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    std::sort(result.unreadable.begin(), result.unreadable.end());
    return result;
}

}  // namespace morvane
