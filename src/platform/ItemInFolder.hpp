#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

namespace morvane {

// Which file system object is meant: the same device and inode is the same object, even when its
// content changed; a replacement (an update moved into place) has another inode.
struct ItemIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const ItemIdentity&) const = default;
};

// True when the system cannot take `path` whole in one call: a port that names items only by
// their path cannot reach it.
[[nodiscard]] inline bool isTooLongForOnePath(const std::string& path) {
    return path.size() >= PATH_MAX;
}

// An item reached through its folder, which is held open: the checks made through it and the move
// made through it concern one object, at any length of the item's path (the folder is opened as
// openDeepPath opens it). Move-only; closes the folder when it goes.
class ItemInFolder {
  public:
    // Opens the folder of the absolute `path`. When that fails, folder() is -1 and openError()
    // says why; a path without a last component (such as "/") has no folder either.
    explicit ItemInFolder(std::string path);
    ~ItemInFolder();
    ItemInFolder(ItemInFolder&& other) noexcept;
    ItemInFolder& operator=(ItemInFolder&&) = delete;
    ItemInFolder(const ItemInFolder&) = delete;
    ItemInFolder& operator=(const ItemInFolder&) = delete;

    [[nodiscard]] int folder() const { return folder_; }
    [[nodiscard]] int openError() const { return openError_; }
    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] const std::string& path() const { return path_; }

    // The object at the name itself, a link not followed; absent when nothing is there.
    [[nodiscard]] std::optional<ItemIdentity> identity() const;
    // True when the item's path, handed whole to the system, still names the object reached
    // through the folder: only then may a port that takes a path move it.
    [[nodiscard]] bool pathNamesSameObject() const;

  private:
    std::string path_;
    std::string name_;
    int folder_ = -1;
    int openError_ = 0;
};

}  // namespace morvane
