#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// The folders of a Homebrew prefix where it links into the Cellar.
inline constexpr std::array<std::string_view, 8> kegDirectories = {
    "bin", "sbin", "lib", "share", "include", "opt", "libexec", "Frameworks"};

// Asked before the keg moves: the symbolic links in the link folders of the keg's prefix (the
// text before "/Cellar/") whose physical resolution, every link on the way followed (a link
// folder such as bin/sub included), lies at or below the keg's real path. Read only: nothing is
// changed. Folder links are not walked, and a link folder that is itself a link is not walked;
// a missing keg, a missing folder or an unreadable entry gives nothing for it.
[[nodiscard]] std::vector<std::string> linksIntoKeg(std::string_view kegPath);

// Asked after the keg moved: deletes each of `links` that now dangles (following it fails with
// "no such file"), and returns how many went. A link that still leads somewhere stays; a refused
// deletion is silent.
[[nodiscard]] int removeDanglingLinks(const std::vector<std::string>& links);

}  // namespace morvane
