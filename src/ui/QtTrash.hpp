#pragma once

#include "platform/Trash.hpp"

namespace morvane {

// The Trash through QFile::moveToTrash: the Finder's Trash on macOS, the freedesktop.org Trash
// elsewhere (files/ and info/*.trashinfo, so a file manager can put items back). A path whose
// bytes are no text Qt can name goes through our own freedesktop.org Trash, which works on bytes
// (refused on macOS, whose volumes hold no such names).
class QtTrash final : public Trash {
  public:
    [[nodiscard]] std::optional<std::string> moveToTrash(const std::string& path) override;
};

}  // namespace morvane
