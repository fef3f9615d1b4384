#include <fcntl.h>
#include <linux/openat2.h>
#include <sched.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "model/Text.hpp"
#include "platform/FolderAccess.hpp"

namespace morvane {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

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

}  // namespace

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

void usePrivateDescriptorTable() { (void)unshare(CLONE_FILES); }

}  // namespace morvane
