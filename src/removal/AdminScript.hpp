#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Name of the administrator cleanup script inside its private folder.
inline constexpr std::string_view adminScriptName = "qf_sys_cleanup.sh";

// Shown when the administrator prompt was cancelled or refused, or the runner failed.
inline constexpr std::string_view adminFailureMessage =
    "System items were not removed (admin prompt cancelled or failed).";

// Shown when the script ran but some system items are still where they were.
inline constexpr std::string_view adminIncompleteMessage =
    "Some system items could not be moved to the Trash.";

// `text` as one literal POSIX shell word: wrapped in single quotes, each single quote inside
// written as '\''. No other character is special inside such a word.
[[nodiscard]] std::string shellQuote(std::string_view text);

// The cleanup script: "#!/bin/sh", then for each path, in order, a line that moves it into
// home + "/.Trash" and never fails; every line ends with a line feed. "mv -f" into the folder
// would replace an item of the same name already in the Trash, losing it for good, so such a
// path (or a second one of the same name) is moved to the Trash under "NAME 2", "NAME 3", ...
// instead.
[[nodiscard]] std::string adminScriptText(const std::vector<std::string>& paths,
                                          std::string_view home);

}  // namespace morvane
