#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// Marks the formula folders of a Homebrew prefix.
inline constexpr std::string_view cellarMarker = "/Cellar/";
// Where the native (arm64) Homebrew installs; a keg there is the fresh copy, not the old one.
inline constexpr std::string_view nativeHomebrewPrefix = "/opt/homebrew/";

// The formula folder (every installed version) that `root` lies in: the text up to and including
// the first "/Cellar/" plus the next non-empty component. /usr/local/Cellar/wget/1.21.4/bin/wget
// gives /usr/local/Cellar/wget. Absent without "/Cellar/" or a component after it.
[[nodiscard]] std::optional<std::string> oldKegPath(std::string_view root);

// True when the keg is an old copy that may be offered for removal: one outside the native
// prefix, which is where the reinstall has just put the new build.
[[nodiscard]] bool isOldIntelKeg(std::string_view kegPath);

}  // namespace morvane
