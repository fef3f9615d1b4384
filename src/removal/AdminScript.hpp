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

// `text` as one literal POSIX shell word: wrapped in single quotes, each single quote inside
// written as '\''. No other character is special inside such a word.
[[nodiscard]] std::string shellQuote(std::string_view text);

// The cleanup script: "#!/bin/sh", then for each path, in order, a line that moves it into
// home + "/.Trash" and never fails; every line ends with a line feed.
[[nodiscard]] std::string adminScriptText(const std::vector<std::string>& paths,
                                          std::string_view home);

}  // namespace morvane
