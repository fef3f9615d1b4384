#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Which folders of one walk root belong to a file system that only mirrors kernel state, known
// from the mount table read once for the root: only the root itself is asked directly (it may lie
// inside such a file system), every other folder is one when such a file system is mounted on it.
// Without a readable table every folder is asked.
class KernelStateFolders {
  public:
    explicit KernelStateFolders(int rootFd);
    // `relative` is the folder's path below the root ("." for the root), open at `folderFd`.
    [[nodiscard]] bool contains(int folderFd, std::string_view relative) const;

  private:
    std::optional<std::vector<std::string>> mounts_;
};

}  // namespace morvane
