#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morvane {

// A folder the walk opens others from: a root, open for the whole walk, or a checkpoint every
// anchorSpacing levels below it, named by its path below the anchor above it. Folders below an
// anchor are opened from it with one short lookup, so a folder at any depth costs a lookup of at
// most anchorSpacing components, however long its whole path is.
struct FolderAnchor {
    std::shared_ptr<const FolderAnchor> parent;  // null for a root
    int rootFd = -1;                             // a root's own descriptor
    std::string relative;                        // below the parent, for a checkpoint
};
using AnchorPointer = std::shared_ptr<const FolderAnchor>;

// A new checkpoint is made once a folder lies this many levels below its anchor, or its path
// below it is this long: the lookup from the anchor then stays well within PATH_MAX.
inline constexpr std::size_t anchorSpacing = 16;
inline constexpr std::size_t maxAnchoredPathLength = 2048;

// The checkpoint descriptors one thread holds open, at most `capacity` of them; a checkpoint it
// does not hold is opened again from the nearest held one above it (or the root). Descriptors
// are per thread because the walk's helpers each have a descriptor table of their own.
class AnchorCache {
  public:
    static constexpr std::size_t defaultCapacity = 8;

    explicit AnchorCache(std::size_t capacity = defaultCapacity) : capacity_(capacity) {}
    ~AnchorCache();
    AnchorCache(const AnchorCache&) = delete;
    AnchorCache& operator=(const AnchorCache&) = delete;

    // Opens the folder `relative` below `anchor` (no link followed, never leaving the anchor);
    // the caller owns the descriptor. -1 when it cannot be opened.
    [[nodiscard]] int open(const AnchorPointer& anchor, const std::string& relative);

    // Keeps `fd`, the open folder of the checkpoint `anchor`, instead of closing it.
    void adopt(const AnchorPointer& anchor, int fd);

  private:
    struct Held {
        AnchorPointer anchor;
        int fd = -1;
        std::uint64_t lastUse = 0;
    };

    // The descriptor of `anchor` held by the cache (a root's own); -1 when it cannot be opened.
    int descriptor(const AnchorPointer& anchor);
    const Held* find(const FolderAnchor* anchor);
    void hold(const AnchorPointer& anchor, int fd);

    std::size_t capacity_;
    std::vector<Held> held_;
    std::uint64_t uses_ = 0;
};

}  // namespace morvane
