#pragma once

#include <optional>
#include <string>

#include "platform/ItemInFolder.hpp"

namespace morvane {

// Why an item stayed where it was.
struct TrashFailure {
    std::string description;  // the platform's description of the failure
    // This Trash takes items only by their path, and the item's path is too long for one.
    bool tooDeep = false;
};

// Moves files and folders to the user's Trash, where they can be restored; never deletes.
class Trash {
  public:
    virtual ~Trash() = default;
    // Moves the item reached through its open folder, the object the checks before the move
    // looked at through that folder. Absent on success; otherwise the item stays where it was.
    [[nodiscard]] virtual std::optional<TrashFailure> moveItemToTrash(const ItemInFolder& item) = 0;

    // Moves the file or folder at `path` (at any length) to the Trash. Absent on success;
    // otherwise the platform's description of the failure, and the item stays where it was.
    [[nodiscard]] std::optional<std::string> moveToTrash(const std::string& path) {
        auto failure = moveItemToTrash(ItemInFolder(path));
        if (!failure) return std::nullopt;
        return std::move(failure->description);
    }
};

// For a Trash port that takes items only by their path: why it cannot take `item` now, if it
// cannot. It can when the item's folder opened, something is there, and the path, handed whole
// to the system, still names that object.
[[nodiscard]] std::optional<TrashFailure> refusalByPath(const ItemInFolder& item);

}  // namespace morvane
