#include "homebrew/TapName.hpp"

#include <algorithm>

namespace morvane {

namespace {

constexpr std::string_view officialUser = "homebrew";
constexpr std::string_view repoPrefix = "homebrew-";
// The organisation of the cask taps before they moved into homebrew/.
constexpr std::string_view oldCaskUser = "caskroom";
constexpr std::string_view oldCoreRepo = "homebrew";
constexpr std::string_view defaultRemoteHost = "https://github.com/";
constexpr std::string_view gitSuffix = ".git";

// Official taps Homebrew no longer serves; their formulae and casks moved to core and cask.
constexpr std::string_view retiredOfficialRepos[] = {"aliases",
                                                     "apache",
                                                     "binary",
                                                     "bundle",
                                                     "cask-drivers",
                                                     "cask-eid",
                                                     "cask-fonts",
                                                     "cask-versions",
                                                     "command-not-found",
                                                     "completions",
                                                     "devel-only",
                                                     "dupes",
                                                     "emacs",
                                                     "formula-analytics",
                                                     "fuse",
                                                     "games",
                                                     "gui",
                                                     "head-only",
                                                     "linux-fonts",
                                                     "livecheck",
                                                     "nginx",
                                                     "php",
                                                     "portable-ruby",
                                                     "python",
                                                     "science",
                                                     "services",
                                                     "test-bot",
                                                     "tex",
                                                     "versions",
                                                     "x11"};

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

}  // namespace

std::optional<TapName> tapNamed(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos || text.find('/', slash + 1) != std::string_view::npos)
        return std::nullopt;
    TapName tap{lowerCase(text.substr(0, slash)), lowerCase(text.substr(slash + 1))};
    if (tap.repo.starts_with(repoPrefix)) tap.repo.erase(0, repoPrefix.size());
    if (tap.user.empty() || tap.repo.empty()) return std::nullopt;
    if (tap.user == officialUser && tap.repo == oldCoreRepo) return coreTap;
    if (tap.user == oldCaskUser) {
        if (tap.repo == "cask") return caskTap;
        return TapName{std::string(officialUser), "cask-" + tap.repo};
    }
    return tap;
}

bool isBuiltInTap(const TapName& tap) { return tap == coreTap || tap == caskTap; }

bool isRetiredTap(const TapName& tap) {
    return tap.user == officialUser &&
           std::ranges::find(retiredOfficialRepos, tap.repo) != std::end(retiredOfficialRepos);
}

bool isDefaultRemote(const TapName& tap, std::string_view url) {
    std::string remote = lowerCase(url);
    if (remote.ends_with(gitSuffix)) remote.erase(remote.size() - gitSuffix.size());
    return remote == std::string(defaultRemoteHost) + tap.folder();
}

}  // namespace morvane
