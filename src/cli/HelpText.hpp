#pragma once

#include <string>
#include <string_view>

namespace morvane::cli {

// The first line of every usage error and of the help.
inline constexpr std::string_view usageLine =
    "usage: morvane-scan [--deep] [--all] [--no-signatures] [--cache] [--threads N] "
    "[--format csv|json|hits] [--null] [--quiet] [--leftovers] [--brew-plan] [-o FILE] [PATH...]";

// What --help prints: the usage, every option with its default, the formats, the exit statuses
// and examples. The manual page and the README say the same.
[[nodiscard]] std::string helpText();

// What --version prints: "morvane-scan " and the project's version.
[[nodiscard]] std::string_view versionText();

}  // namespace morvane::cli
