#pragma once

#include <optional>
#include <string>

namespace morvane {

// Lets the user pick one folder to scan.
class FolderPicker {
  public:
    virtual ~FolderPicker() = default;
    // Runs modally on the main thread; the chosen folder's path, or absent when cancelled.
    [[nodiscard]] virtual std::optional<std::string> chooseFolder() = 0;
};

}  // namespace morvane
