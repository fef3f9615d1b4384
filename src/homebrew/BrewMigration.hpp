#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "homebrew/BrewPrefixFiles.hpp"

namespace morvane {

// Where the two Homebrews install by default: the Intel one, whose files the plan reads, and the
// native one, which is to install the plan.
inline constexpr std::string_view intelHomebrewPrefix = "/usr/local";
inline constexpr std::string_view nativeHomebrewRoot = "/opt/homebrew";

// The two prefixes of a migration; a setting, so that pictures and tests use folders of their own.
struct HomebrewPrefixes {
    std::string intel{intelHomebrewPrefix};
    std::string native{nativeHomebrewRoot};
};

// The Brewfile that installs in `nativePrefix` what `oldPrefix` holds, read from the old prefix's
// files (brew is never run), with comments for what `nativePrefix` has already; or why the old
// prefix cannot be listed. A prefix without a Cellar gives a plan of one comment saying so.
[[nodiscard]] std::variant<std::string, PrefixUnlisted> migrationBrewfile(
    const std::string& oldPrefix, const std::string& nativePrefix);

// Whether the prefix has a Cellar folder, which is what a plan is made from.
[[nodiscard]] bool hasCellar(const std::string& prefix);

}  // namespace morvane
