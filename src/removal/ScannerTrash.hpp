#pragma once

#include <optional>
#include <set>
#include <string>

namespace morvane {

// The Scanner's two Trash operations, as the removal and old-copy flows use them. Both run on
// the main thread and keep the Scanner's hits, rows and cache consistent with what moved.
class ScannerTrash {
  public:
    virtual ~ScannerTrash() = default;
    // Moves the deletable groups among `roots`; the first failure's description, if any.
    [[nodiscard]] virtual std::optional<std::string> trashRoots(
        const std::set<std::string>& roots) = 0;
    // Moves one path; on failure its description, with nothing changed.
    [[nodiscard]] virtual std::optional<std::string> trashPath(const std::string& path) = 0;
};

}  // namespace morvane
