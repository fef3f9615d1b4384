#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// A tap as Homebrew names it, "user/repo": both parts in lower case, the repository's
// "homebrew-" dropped. Its folder is Taps/user/homebrew-repo.
struct TapName {
    std::string user;
    std::string repo;

    [[nodiscard]] std::string full() const { return user + "/" + repo; }
    [[nodiscard]] std::string folder() const { return user + "/homebrew-" + repo; }
    friend bool operator==(const TapName&, const TapName&) = default;
    friend auto operator<=>(const TapName&, const TapName&) = default;
};

inline const TapName coreTap{"homebrew", "core"};
inline const TapName caskTap{"homebrew", "cask"};

// The tap "user/repo" or "user/homebrew-repo" names, in Homebrew's own spelling: the older
// names of the official taps ("Homebrew/homebrew", "caskroom/cask", "caskroom/fonts") become
// today's. Absent unless the text is two non-empty parts around one "/".
[[nodiscard]] std::optional<TapName> tapNamed(std::string_view text);

// homebrew/core and homebrew/cask, which every native Homebrew has without tapping them.
[[nodiscard]] bool isBuiltInTap(const TapName& tap);

// An official tap Homebrew has retired (homebrew/cask-fonts, homebrew/versions and the like):
// what it held is in homebrew/core or homebrew/cask now, and tapping it fails.
[[nodiscard]] bool isRetiredTap(const TapName& tap);

// Whether `url` is the remote `brew tap user/repo` clones from by itself, so that the Brewfile
// need not name it: https://github.com/user/homebrew-repo, in any case, with or without ".git".
[[nodiscard]] bool isDefaultRemote(const TapName& tap, std::string_view url);

}  // namespace morvane
