#pragma once

#include <optional>
#include <string>

namespace morvane {

// Moves files and folders to the user's Trash, where they can be restored; never deletes.
class Trash {
  public:
    virtual ~Trash() = default;
    // Moves the file or folder at `path` to the Trash. Absent on success; otherwise the
    // platform's description of the failure, and the item stays where it was.
    [[nodiscard]] virtual std::optional<std::string> moveToTrash(const std::string& path) = 0;
};

}  // namespace morvane
