#pragma once

#include "platform/Trash.hpp"

namespace morvane {

// The Trash through QFile::moveToTrash: the Finder's Trash on macOS, the freedesktop.org Trash
// elsewhere (files/ and info/*.trashinfo, so a file manager can put items back).
class QtTrash final : public Trash {
  public:
    [[nodiscard]] std::optional<std::string> moveToTrash(const std::string& path) override;
};

}  // namespace morvane
