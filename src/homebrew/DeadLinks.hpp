#pragma once

#include <array>
#include <string_view>

namespace morvane {

// The folders of a Homebrew prefix where it links into the Cellar.
inline constexpr std::array<std::string_view, 8> kegDirectories = {
    "bin", "sbin", "lib", "share", "include", "opt", "libexec", "Frameworks"};

// Deletes the symbolic links in the link folders of the keg's prefix (the text before
// "/Cellar/") that pointed at `kegPath` or below it and are now dead; returns how many went.
// Never touches a target, a link that still resolves, a link into another formula, or anything
// that is not a link. Folder links are not followed, and a link folder that is itself a link is
// not walked. Every failure (missing folder, unreadable entry, refused deletion) is silent.
[[nodiscard]] int removeDeadBrewLinks(std::string_view kegPath);

}  // namespace morvane
