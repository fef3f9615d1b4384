#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "homebrew/BrewPlan.hpp"

namespace morvane {

// The kinds of value a Brewfile line holds, each with the characters Homebrew allows in it.
enum class BrewfileValue { tapPart, formulaName, caskToken, option, url };

// Whether `value` is non-empty and made only of the characters Homebrew allows for its kind:
// a tap's user or repository [A-Za-z0-9_-]; a formula name [A-Za-z0-9_+.@-]; a cask token
// [a-z0-9_.@-]; an option without its "--" [A-Za-z0-9_+.@=-]; a remote URL the characters
// RFC 3986 allows in a URI.
[[nodiscard]] bool isAllowed(BrewfileValue kind, std::string_view value);

// A Ruby string literal that evaluates to exactly `value`: single quotes, with "\" and "'"
// escaped, so nothing inside is interpolated.
[[nodiscard]] std::string rubyQuoted(std::string_view value);

// A comment's text made safe for one line of Ruby: every byte outside printable ASCII as \xHH
// and "\" doubled, so no text can end the comment.
[[nodiscard]] std::string commentText(std::string_view text);

// The Brewfile, one line per plan line, each ending with a line feed. Every value is checked
// before it becomes code; a line with a value that fails becomes a comment saying so (an option
// that fails is left out of its line with a comment), and so does a formula or cask whose tap
// line was left out, which brew would otherwise tap from the default remote.
[[nodiscard]] std::string brewfileText(const std::vector<PlanLine>& plan);

}  // namespace morvane
