#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/ArchNames.hpp"
#include "platform/ItemInFolder.hpp"

namespace morvane {

// The object at `path` itself, a link not followed; absent when nothing is there.
[[nodiscard]] std::optional<ItemIdentity> identityOf(const std::string& path);

// One Mach-O file of a root as the disk holds it now.
struct MachOFileOnDisk {
    std::string path;
    std::int64_t size = 0;
    double mtime = 0;  // seconds since the reference date
    ArchNames archs;
    bool operator==(const MachOFileOnDisk&) const = default;
};

// A row's root as it is on disk: the object itself and every Mach-O file at or under it, read
// without any of the scan's pruning, so a bundle is seen whole whatever part of it was scanned.
struct RootOnDisk {
    std::optional<ItemIdentity> identity;     // absent when nothing is at the root
    std::vector<MachOFileOnDisk> machOFiles;  // sorted by path
    // Files and folders below the root that could not be read: what they hold is unknown.
    std::vector<std::string> unreadable;  // sorted

    // True when one of its Mach-O files holds arm64 code: then the root is kept.
    [[nodiscard]] bool holdsArm64() const;
    bool operator==(const RootOnDisk&) const = default;
};

// Reads the root, reached through its open folder: a folder is walked whole from it, never
// through a link; each regular file's first 4096 bytes are read. Any thread; touches nothing but
// the disk.
[[nodiscard]] RootOnDisk readRootOnDisk(const ItemInFolder& root);
// readRootOnDisk of the root at `root`, at any length.
[[nodiscard]] RootOnDisk readRootOnDisk(const std::string& root);

}  // namespace morvane
