#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

struct PrivateFolderResult {
    std::optional<std::string> folder;  // absolute path of the new folder
    std::string error;                  // the system's description when `folder` is absent
};

// True when `path` is a real folder (not a link) owned by us that no other user can enter.
[[nodiscard]] bool isPrivateFolderOfOurs(const std::string& path);

// Creates a fresh folder with mode 0700 and an unpredictable name inside `runtimeFolder` when
// that is private to us (see above), else inside `temporaryFolder`.
[[nodiscard]] PrivateFolderResult createPrivateFolder(
    const std::optional<std::string>& runtimeFolder, const std::string& temporaryFolder);

// Creates the file exclusively (never opening an existing file or following a link) with mode
// 0600 and writes `bytes`. Absent on success, else the system's description; a partly written
// file is removed.
[[nodiscard]] std::optional<std::string> writeNewPrivateFile(const std::string& path,
                                                             std::string_view bytes);

}  // namespace morvane
