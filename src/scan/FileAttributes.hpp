#pragma once

#include <cstdint>
#include <optional>

namespace morvane {

// What the walk needs to know of one directory entry, read without following a link.
struct FileAttributes {
    bool isRegularFile = false;
    bool isSymbolicLink = false;
    bool isDirectory = false;
    std::int64_t size = 0;
    double mtime = 0;  // seconds since the reference date; 0 when not available
    double ctime = 0;  // creation (birth) time; 0 when the file system keeps none
};

// Attributes of `name` inside the open directory `directoryFd`; absent when they cannot be read.
[[nodiscard]] std::optional<FileAttributes> readAttributes(int directoryFd, const char* name);

}  // namespace morvane
