#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvane {

// Opens the folder at `relative` below the open folder `baseFd` without following a symbolic link
// in any component and without leaving `baseFd`; -1 when that is not possible. "." is baseFd's
// own folder.
[[nodiscard]] int openFolderBeneath(int baseFd, const std::string& relative);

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
