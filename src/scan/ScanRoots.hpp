#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/Scope.hpp"

namespace morvane {

// The roots a scan walks: the custom folder alone when set (taken as it is); otherwise the smart
// folders with a leading "~" expanded to `home`, or "/" for the whole disk.
[[nodiscard]] std::vector<std::string> scanRoots(const std::optional<std::string>& customFolder,
                                                 Scope scope, const std::string& home);

// A folder the user named (on the command line or in the window), as a scan takes it.
struct GivenRoot {
    enum class Status { folder, notAFolder, cannotList };

    // The real path (the folder itself may have been named through a link, with a trailing
    // slash or relative to the working folder), or the path as given when it has none.
    std::string path;
    Status status = Status::folder;
    std::string reason;  // the system's description when it is not a folder that can be listed
};

// Makes a folder the user named canonical once (realpath) and checks that it can be listed.
// Missing paths and paths that are not folders are `notAFolder`; folders that cannot be opened
// or read (and paths that cannot be resolved for another reason) are `cannotList`.
[[nodiscard]] GivenRoot resolveGivenRoot(const std::string& given);

// The real paths `roots` without a repeat (the first stays) and without every root that the walk
// of another root reaches: one below it with no hidden, skipped or excluded name, and no folder
// that cannot be listed, on the way between them. Order otherwise kept.
[[nodiscard]] std::vector<std::string> withoutOverlappingRoots(
    const std::vector<std::string>& roots);

}  // namespace morvane
