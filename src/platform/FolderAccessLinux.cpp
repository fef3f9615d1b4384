#include <fcntl.h>
#include <linux/openat2.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>
#include <string_view>

#include "model/Text.hpp"
#include "platform/FolderAccess.hpp"

namespace morvane {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A folder passed through on the way to a deep path: searching it is all the open needs.
constexpr int passageFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

int openBeneath(int baseFd, const char* relative) {
    open_how how{};
    how.flags = folderFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd = -1;
    do {
        fd = static_cast<int>(syscall(SYS_openat2, baseFd, relative, &how, sizeof how));
    } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
    return fd;
}

// For paths too long for one call, and kernels without openat2: one component at a time.
int openComponentWise(int baseFd, const std::string& relative) {
    int fd = dup(baseFd);
    for (const auto component : pathComponents(relative)) {
        if (fd < 0) return -1;
        if (component == ".") continue;
        if (component == "..") {
            close(fd);
            return -1;
        }
        const std::string name(component);
        const int next = openat(fd, name.c_str(), folderFlags);
        close(fd);
        fd = next;
    }
    return fd;
}

// The names the mount table gives the file systems isKernelStateFolder knows by number.
constexpr std::array<std::string_view, 13> kernelStateTypeNames = {
    "proc", "sysfs",  "debugfs",  "tracefs",  "securityfs", "cgroup", "cgroup2",
    "bpf",  "pstore", "configfs", "efivarfs", "fusectl",    "devpts"};

constexpr std::string_view mountTable = "/proc/self/mountinfo";
constexpr std::string_view descriptorLinks = "/proc/self/fd/";
constexpr int octalDigits = 3;
constexpr int octalBase = 8;

// The mount table writes a space, tab, newline or backslash in a path as \ and three octal digits.
std::string unescapedMountPath(std::string_view field) {
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const bool escape = field[i] == '\\' && i + octalDigits < field.size();
        if (!escape) {
            path += field[i];
            continue;
        }
        int value = 0;
        for (int d = 1; d <= octalDigits; ++d) value = value * octalBase + (field[i + d] - '0');
        path += static_cast<char>(value);
        i += octalDigits;
    }
    return path;
}

// The path the descriptor's folder has now.
std::optional<std::string> folderPath(int folderFd) {
    const std::string link = std::string(descriptorLinks) + std::to_string(folderFd);
    std::array<char, 4096> target{};
    const ssize_t length = readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) == target.size()) return std::nullopt;
    return std::string(target.data(), static_cast<std::size_t>(length));
}

// `path` relative to `folder` when it is the folder or lies below it.
std::optional<std::string> relativeTo(const std::string& folder, const std::string& path) {
    if (path == folder) return ".";
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    if (!path.starts_with(prefix)) return std::nullopt;
    return path.substr(prefix.size());
}

// Closes a folder passed through, keeping errno as the open after it left it.
void closePassage(int fd) {
    if (fd == AT_FDCWD) return;
    const int saved = errno;
    close(fd);
    errno = saved;
}

}  // namespace

int openDeepPath(const std::string& path, int flags) {
    int folder = AT_FDCWD;
    std::string_view rest = path;
    while (rest.size() >= PATH_MAX) {
        // The next stretch ends at the last "/" before PATH_MAX ("/" alone: the root folder).
        const auto slash = rest.rfind('/', PATH_MAX - 1);
        if (slash == std::string_view::npos) {
            closePassage(folder);
            errno = ENAMETOOLONG;
            return -1;
        }
        const std::string stretch(slash == 0 ? rest.substr(0, 1) : rest.substr(0, slash));
        const int next = openat(folder, stretch.c_str(), passageFlags);
        closePassage(folder);
        if (next < 0) return -1;
        folder = next;
        rest.remove_prefix(slash + 1);
    }
    const int fd = openat(folder, std::string(rest).c_str(), flags);
    closePassage(folder);
    return fd;
}

DeepPathKind deepPathKind(const std::string& path) {
    const int fd = openDeepPath(path, O_PATH | O_CLOEXEC);
    if (fd < 0) return DeepPathKind::missing;
    struct stat info {};
    const bool known = fstat(fd, &info) == 0;
    close(fd);
    if (!known) return DeepPathKind::missing;
    if (S_ISDIR(info.st_mode)) return DeepPathKind::folder;
    return S_ISREG(info.st_mode) ? DeepPathKind::regularFile : DeepPathKind::other;
}

int openFolderBeneath(int baseFd, const std::string& relative) {
    const int fd = openBeneath(baseFd, relative.c_str());
    if (fd >= 0 || (errno != ENAMETOOLONG && errno != ENOSYS)) return fd;
    return openComponentWise(baseFd, relative);
}

bool isKernelStateFolder(int folderFd) {
    static constexpr std::array<unsigned long, 13> kernelStateFileSystems = {
        0x9fa0,      // proc
        0x62656572,  // sysfs
        0x64626720,  // debugfs
        0x74726163,  // tracefs
        0x73636673,  // securityfs
        0x27e0eb,    // cgroup
        0x63677270,  // cgroup2
        0xcafe4a11,  // bpf
        0x6165676c,  // pstore
        0x62656570,  // configfs
        0xde5e81e4,  // efivarfs
        0x65735543,  // fusectl
        0x1cd1,      // devpts
    };
    struct statfs info {};
    if (fstatfs(folderFd, &info) != 0) return false;
    const auto type = static_cast<unsigned long>(info.f_type);
    return std::find(kernelStateFileSystems.begin(), kernelStateFileSystems.end(), type) !=
           kernelStateFileSystems.end();
}

// A line of the table: id, parent id, device, root, mount point, options, optional fields, "-",
// file system type, source, super options.
std::optional<std::vector<std::string>> kernelStateMountsBelow(int folderFd) {
    const auto folder = folderPath(folderFd);
    std::ifstream table{std::string(mountTable)};
    if (!folder || !table) return std::nullopt;
    std::vector<std::string> mounts;
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string field, mountPoint;
        for (int i = 0; i < 5 && fields >> field; ++i) mountPoint = field;
        while (fields >> field && field != "-") {
        }
        std::string type;
        if (!(fields >> type)) continue;
        if (std::find(kernelStateTypeNames.begin(), kernelStateTypeNames.end(), type) ==
            kernelStateTypeNames.end())
            continue;
        if (auto relative = relativeTo(*folder, unescapedMountPath(mountPoint)))
            mounts.push_back(std::move(*relative));
    }
    return mounts;
}

void usePrivateDescriptorTable() { (void)unshare(CLONE_FILES); }

}  // namespace morvane
