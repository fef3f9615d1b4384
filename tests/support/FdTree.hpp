#pragma once

#include <string>
#include <string_view>

namespace morvane::test {

// Folder trees made and removed through directory descriptors (mkdirat, openat, unlinkat), so
// that no path handed to the system grows with the depth: they work on trees deeper than
// PATH_MAX, where path-based calls such as std::filesystem::remove_all fail.

// Makes `depth` nested folders named `name` inside `root` and writes `bytes` as a file named
// `fileName` in every `fileEvery`-th level (and the deepest). Returns the full path of the
// deepest folder; empty on failure.
std::string makeDeepChain(const std::string& root, int depth, const std::string& name,
                          const std::string& fileName, std::string_view bytes, int fileEvery);

// Removes `name` inside the folder `parentFd` (AT_FDCWD for the current folder) with everything
// under it, restoring owner permissions on folders first. Never follows a symbolic link. True when
// it is gone.
bool removeTreeAt(int parentFd, const std::string& name);

// removeTreeAt for a path of normal length.
bool removeTree(const std::string& path);

// A fresh folder under the system's temporary folder, removed with removeTree at the end: for
// trees too deep for TempDir. (Not in /dev/shm: the walk never enters /dev.)
class FdTempDir {
  public:
    FdTempDir();
    ~FdTempDir();
    FdTempDir(const FdTempDir&) = delete;
    FdTempDir& operator=(const FdTempDir&) = delete;

    [[nodiscard]] const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace morvane::test
