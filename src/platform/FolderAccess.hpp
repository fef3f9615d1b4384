#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvane {

// Opens the folder at `relative` below the open folder `baseFd` without following a symbolic link
// in any component and without leaving `baseFd`; -1 when that is not possible. "." is baseFd's
// own folder.
[[nodiscard]] int openFolderBeneath(int baseFd, const std::string& relative);

// Opens `path` with `flags` (never O_CREAT) as open(2) would, also when the path is longer than
// PATH_MAX, as the walk records such paths: the folders on the way are opened a stretch shorter
// than PATH_MAX at a time, each from the one before, with at most two descriptors open at once.
// -1 with errno set when it cannot.
[[nodiscard]] int openDeepPath(const std::string& path, int flags);

enum class DeepPathKind { missing, folder, regularFile, other };
// What is at `path`, links followed, at any length as openDeepPath opens it; `missing` also when
// it cannot be looked at.
[[nodiscard]] DeepPathKind deepPathKind(const std::string& path);

// True for a folder of a file system that only mirrors kernel state (/proc, /sys and the like):
// its "files" are not programs, and reading some of them can block or have effects.
[[nodiscard]] bool isKernelStateFolder(int folderFd);

// The folders at or below the open folder `folderFd` on which such a file system is mounted, as
// paths relative to it ("." for the folder itself), from the system's mount table, read once;
// absent when the table or the folder's own path cannot be read. A walk that knows them need not
// ask the file system of every folder it enters.
[[nodiscard]] std::optional<std::vector<std::string>> kernelStateMountsBelow(int folderFd);

// Gives the calling thread its own copy of the descriptor table, so that its opens and closes do
// not contend with other threads' for the table's lock (best effort; a no-op where unsupported).
void usePrivateDescriptorTable();

}  // namespace morvane
