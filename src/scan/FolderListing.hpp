#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "model/BinaryHit.hpp"
#include "scan/KernelStateFolders.hpp"
#include "scan/Walk.hpp"

namespace morvane {

// One entry of a folder that the walk keeps, in listing order.
struct ListedItem {
    enum class Kind { file, folder } kind = Kind::file;
    std::string name;                    // a folder's name, or an examined file's name when no hit
    std::optional<BinaryHit> hit;        // an examined file with a Mach-O header
    std::uint64_t plainFingerprint = 0;  // an examined file known not to be Mach-O; 0: none
    bool plainBefore = false;            // its fingerprint was in the previous plain-file record
};

// Lists the open folder `folderFd` (which stays open) and examines each entry: hidden, excluded
// and skipped names, links, non-regular files and database files are dropped; folders are kept
// for a later listing; regular files are counted and read (or taken from the memory's hits, or
// passed over when its plain-file record holds their fingerprint). `path` is the folder's
// absolute path, `belowRoot` its path below the walk's root ("." for the root itself).
// Stops early, with what it has, when a stop is requested. Nothing when it is one of the root's
// kernel-state folders.
[[nodiscard]] std::vector<ListedItem> listFolder(int folderFd, std::string_view belowRoot,
                                                 const std::string& path, const ScanMemory& memory,
                                                 const KernelStateFolders& kernelState,
                                                 const std::stop_token& stop);

[[nodiscard]] std::string childPath(const std::string& parent, const std::string& name);

}  // namespace morvane
