#include <fcntl.h>
#include <sys/stat.h>

#include "model/Time.hpp"
#include "scan/FileAttributes.hpp"

namespace morvane {

namespace {

double referenceTime(const statx_timestamp& stamp) {
    return referenceTimeFromUnix(static_cast<double>(stamp.tv_sec)) +
           static_cast<double>(stamp.tv_nsec) / 1e9;
}

std::int64_t nanos(const statx_timestamp& stamp) {
    return static_cast<std::int64_t>(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
}

constexpr unsigned wanted =
    STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME | STATX_INO | STATX_CTIME;

std::optional<FileAttributes> statxAttributes(int directoryFd, const char* name, int flags) {
    struct statx info {};
    if (statx(directoryFd, name, flags, wanted, &info) != 0) return std::nullopt;
    FileAttributes attributes;
    attributes.isRegularFile = S_ISREG(info.stx_mode);
    attributes.isSymbolicLink = S_ISLNK(info.stx_mode);
    attributes.isDirectory = S_ISDIR(info.stx_mode);
    if (info.stx_mask & STATX_SIZE) attributes.size = static_cast<std::int64_t>(info.stx_size);
    if (info.stx_mask & STATX_MTIME) attributes.mtime = referenceTime(info.stx_mtime);
    if (info.stx_mask & STATX_BTIME) attributes.ctime = referenceTime(info.stx_btime);
    constexpr unsigned stamped = STATX_INO | STATX_MTIME | STATX_CTIME;
    if ((info.stx_mask & stamped) == stamped)
        attributes.stamp = FileStamp{info.stx_ino, nanos(info.stx_mtime), nanos(info.stx_ctime)};
    return attributes;
}

}  // namespace

std::optional<FileAttributes> readAttributes(int directoryFd, const char* name) {
    return statxAttributes(directoryFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT);
}

std::optional<FileAttributes> readAttributesOf(int fd) {
    return statxAttributes(fd, "", AT_EMPTY_PATH);
}

}  // namespace morvane
