#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/BundleGroup.hpp"
#include "model/SignInfo.hpp"

namespace morvane {

// Folders the operating system protects; each ends with "/" so "/System" alone does not match.
inline constexpr std::array<std::string_view, 8> protectedPrefixes = {
    "/System/",   "/usr/lib/", "/usr/libexec/", "/usr/bin/",
    "/usr/sbin/", "/bin/",     "/sbin/",        "/Library/Apple/"};

// True when the path begins with one of the protected prefixes (case-sensitive text test).
[[nodiscard]] bool isProtectedPath(std::string_view path);

// True when the group may be offered for removal: its root is not protected, its root has no
// Apple signature in `signatures` (a missing entry counts as not Apple) and its fix is not keep.
[[nodiscard]] bool isDeletable(const BundleGroup& group, const SignatureMap& signatures);

// The deletable groups whose root is selected, in the order of `groups`; selected roots that
// match no group are ignored.
[[nodiscard]] std::vector<BundleGroup> deletableSelection(const std::vector<BundleGroup>& groups,
                                                          const std::set<std::string>& selection,
                                                          const SignatureMap& signatures);

}  // namespace morvane
