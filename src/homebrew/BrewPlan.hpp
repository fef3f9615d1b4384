#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "homebrew/BrewPrefixFiles.hpp"
#include "homebrew/TapName.hpp"

namespace morvane {

// One line of the plan. Every text in it may come from the prefix's files as it was found:
// the writer checks each value before it becomes code.
struct TapLine {
    TapName tap;
    std::optional<std::string> remote;  // only when it is not the tap's default remote
};
struct BrewLine {
    std::optional<TapName> tap;  // absent for homebrew/core
    std::string name;
    std::vector<std::string> args;  // without the leading "--"; "HEAD" for a HEAD build
};
struct CaskLine {
    std::optional<TapName> tap;  // absent for homebrew/cask
    std::string token;
};
struct CommentLine {
    std::string text;
};
using PlanLine = std::variant<TapLine, BrewLine, CaskLine, CommentLine>;

// The native prefix's Brewfile for what the old prefix holds: its taps (those the planned
// formulae and casks come from, without the built-in ones; a retired official one as a comment),
// the formulae installed on request and the casks, each after the comments that concern it, and
// comments for what cannot be planned and for what `native` already holds.
[[nodiscard]] std::vector<PlanLine> brewPlan(const BrewPrefixFiles& old,
                                             const InstalledNames& native,
                                             const std::string& nativePrefix);

}  // namespace morvane
