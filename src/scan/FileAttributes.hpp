#pragma once

#include <cstdint>
#include <optional>

namespace morvane {

// The exact stamps the system keeps of a file: together with its path they change whenever its
// content can have changed (a write, a rename over it, a new file in its place, touching it back).
struct FileStamp {
    std::uint64_t inode = 0;
    std::int64_t modificationNanos = 0;  // since 1970
    std::int64_t statusChangeNanos = 0;  // POSIX st_ctime, since 1970

    bool operator==(const FileStamp&) const = default;
};

// What the walk needs to know of one directory entry, read without following a link.
struct FileAttributes {
    bool isRegularFile = false;
    bool isSymbolicLink = false;
    bool isDirectory = false;
    std::int64_t size = 0;
    double mtime = 0;                // seconds since the reference date; 0 when not available
    double ctime = 0;                // creation (birth) time; 0 when the file system keeps none
    std::optional<FileStamp> stamp;  // absent when the file system reports no inode or st_ctime
};

// Attributes of `name` inside the open directory `directoryFd`; absent when they cannot be read.
[[nodiscard]] std::optional<FileAttributes> readAttributes(int directoryFd, const char* name);
// Attributes of the file open at `fd`; absent when they cannot be read.
[[nodiscard]] std::optional<FileAttributes> readAttributesOf(int fd);

}  // namespace morvane
