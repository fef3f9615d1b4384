#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Trash.hpp"

namespace morvane {

// A name taken in the Trash for one item, with its restore record already written.
struct TrashClaim {
    std::string name;      // the item's name inside files/
    std::string infoFile;  // info/NAME.trashinfo
};

struct TrashClaimResult {
    std::optional<TrashClaim> claim;
    std::string error;  // the system's description when `claim` is absent
};

class TrashFolders;  // its files/ and info/ folders, held open while an item moves

// The freedesktop.org home Trash (dataHome + "/Trash", with files/ and info/), worked on the
// bytes of a path exactly as given, so a name that is no UTF-8 is moved as itself. Items move by
// rename only: one on another volume than the Trash is refused, never copied.
class FreedesktopTrash final : public Trash {
  public:
    // Run between a claim and the rename into its name; tests take the name there.
    using BeforeRename = std::function<void(const TrashClaim&)>;

    // `dataHome` is $XDG_DATA_HOME, else ~/.local/share.
    explicit FreedesktopTrash(std::string dataHome, BeforeRename beforeRename = {})
        : trash_(std::move(dataHome) + "/Trash"), beforeRename_(std::move(beforeRename)) {}

    [[nodiscard]] std::string filesFolder() const { return trash_ + "/files"; }
    [[nodiscard]] std::string infoFolder() const { return trash_ + "/info"; }

    // Makes the data folder, the Trash (mode 0700), files/ and info/ where missing. Absent when
    // they are all folders now, else the system's description.
    [[nodiscard]] std::optional<std::string> prepare() const;

    // Takes a name for the item at the absolute `path`: the first of trashName's candidates for
    // its own last component ("NAME", "NAME 2", ..., each short enough) that is free in files/,
    // whose info/NAME.trashinfo (recording `path`, percent-encoded byte by byte, and the local time
    // now) can be created exclusively, and that `alsoTaken` does not reject. Moves nothing.
    [[nodiscard]] TrashClaimResult claim(
        const std::string& path, const std::function<bool(std::string_view)>& alsoTaken = {}) const;

    // Claims a name for the item's path and renames the item from its open folder into files/
    // without ever replacing anything there; a failed rename removes the restore record again and
    // leaves the item where it was.
    [[nodiscard]] std::optional<TrashFailure> moveItemToTrash(const ItemInFolder& item) override;

  private:
    [[nodiscard]] TrashClaimResult claimIn(
        const TrashFolders& folders, const std::string& path,
        const std::function<bool(std::string_view)>& alsoTaken = {}) const;

    std::string trash_;
    BeforeRename beforeRename_;
};

// The restore record of the freedesktop.org Trash for `path` deleted at `deletionDate`
// ("YYYY-MM-DDThh:mm:ss", local time): every byte outside the URI's unreserved characters and
// "/" is written as "%" and two upper-case hex digits.
[[nodiscard]] std::string trashInfoText(std::string_view path, std::string_view deletionDate);

}  // namespace morvane
