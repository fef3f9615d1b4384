#include "support/FdTree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace morvane::test {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool writeFileAt(int folderFd, const std::string& name, std::string_view bytes) {
    const int fd = openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written =
        write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && written;
}

std::vector<std::string> namesIn(int folderFd) {
    std::vector<std::string> names;
    const int listingFd = dup(folderFd);
    if (listingFd < 0) return names;
    DIR* dir = fdopendir(listingFd);
    if (!dir) {
        close(listingFd);
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(dir);
    return names;
}

}  // namespace

std::string makeDeepChain(const std::string& root, int depth, const std::string& name,
                          const std::string& fileName, std::string_view bytes, int fileEvery) {
    int fd = open(root.c_str(), folderFlags);
    if (fd < 0) return {};
    std::string path = root;
    for (int level = 1; level <= depth; ++level) {
        if (mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST) break;
        const int next = openat(fd, name.c_str(), folderFlags);
        close(fd);
        fd = next;
        if (fd < 0) return {};
        path += "/" + name;
        if ((level % fileEvery == 0 || level == depth) && !writeFileAt(fd, fileName, bytes)) break;
        if (level == depth) {
            close(fd);
            return path;
        }
    }
    if (fd >= 0) close(fd);
    return {};
}

bool removeTreeAt(int parentFd, const std::string& name) {
    struct stat info {};
    if (fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (S_ISDIR(info.st_mode)) {
        fchmodat(parentFd, name.c_str(), 0700, 0);
        const int fd = openat(parentFd, name.c_str(), folderFlags);
        if (fd < 0) return false;
        bool removed = true;
        for (const auto& child : namesIn(fd)) removed = removeTreeAt(fd, child) && removed;
        close(fd);
        return removed && unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
    }
    return unlinkat(parentFd, name.c_str(), 0) == 0;
}

bool removeTree(const std::string& path) { return removeTreeAt(AT_FDCWD, path); }

FdTempDir::FdTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvane-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

FdTempDir::~FdTempDir() { removeTree(path_); }

}  // namespace morvane::test
