#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/FolderEntries.hpp"

namespace morvane {

namespace {

// What one call may fill: the size the C library's own folder streams read with.
constexpr std::size_t listingBytes = 32 * 1024;

// The record getdents64 fills, as the kernel lays it out.
struct LinuxDirent64 {
    ino64_t inode;
    off64_t nextOffset;
    unsigned short length;
    unsigned char type;
    char name[1];  // NUL-terminated, of any length up to the record's end
};

}  // namespace

// getdents64 itself rather than a folder stream: a stream needs a descriptor of its own (a dup)
// and checks it (fcntl, fstat) before its first read, calls per folder that a walk can do without.
std::vector<FolderEntry> readFolderEntries(int folderFd) {
    std::vector<FolderEntry> entries;
    alignas(LinuxDirent64) char buffer[listingBytes];
    for (;;) {
        const long filled = syscall(SYS_getdents64, folderFd, buffer, sizeof buffer);
        if (filled < 0 && errno == EINTR) continue;
        if (filled <= 0) return entries;
        for (long offset = 0; offset < filled;) {
            const auto* record = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
            offset += record->length;
            const std::string_view name(record->name);
            if (name != "." && name != "..") entries.push_back({std::string(name), record->type});
        }
    }
}

}  // namespace morvane
