#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/SignInfo.hpp"
#include "signing/CodeSigning.hpp"

namespace morvane {

// Paths under which code can count as Apple's own; tried in this order.
inline constexpr std::array<std::string_view, 5> appleAnchorPrefixes = {
    "/System/", "/usr/", "/bin/", "/sbin/", "/Library/Apple/"};

// Certificate-name prefixes removed from the vendor text, tried in this order.
inline constexpr std::array<std::string_view, 5> developerCertPrefixes = {
    "Developer ID Application: ", "3rd Party Mac Developer Application: ", "Apple Distribution: ",
    "Mac Developer: ", "Apple Development: "};

inline constexpr std::string_view unsignedVendor = "unsigned";
inline constexpr std::string_view appleVendor = "Apple";

using PathPrefixes = std::vector<std::string>;

// appleAnchorPrefixes, in their order.
[[nodiscard]] PathPrefixes applePathPrefixes();

// The signing summary of the code at `path`: Apple for valid Apple-anchored code under one of
// `applePrefixes`, else the leaf certificate's name without developer prefix and team suffix,
// else the team identifier, else "unsigned". Never fails; blocks on disk reads, so call it off
// the main thread. Touches no shared state.
[[nodiscard]] SignInfo readSignInfo(const std::string& path, const CodeSigning& signing,
                                    const PathPrefixes& applePrefixes);
// The same under appleAnchorPrefixes.
[[nodiscard]] SignInfo readSignInfo(const std::string& path, const CodeSigning& signing);

}  // namespace morvane
