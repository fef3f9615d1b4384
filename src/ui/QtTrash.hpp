#pragma once

#include <string>

#include "platform/Trash.hpp"

namespace morvane {

// The user's Trash: the Finder's on macOS, through QFile::moveToTrash. Elsewhere the
// freedesktop.org Trash (files/ and info/*.trashinfo, so a file manager can put items back): our
// own home Trash for items on its volume, worked on the bytes of the path, and Qt's Trash of the
// item's own volume for the others.
class QtTrash final : public Trash {
  public:
    [[nodiscard]] std::optional<TrashFailure> moveItemToTrash(const ItemInFolder& item) override;
};

// Writes again the restore record Qt made for the item now at `trashedFile` (TRASH/files/NAME)
// so that it records `originalPath` percent-encoded, its deletion date kept; Qt writes the path
// as it is. A record that cannot be read or written is left as it was.
void encodeQtRestoreRecord(const std::string& trashedFile, const std::string& originalPath);

}  // namespace morvane
