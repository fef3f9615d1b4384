#pragma once

#include <string>
#include <utility>
#include <vector>

namespace morvane::test {

using PlistEntries = std::vector<std::pair<std::string, std::string>>;

// The bytes of an Info.plist dictionary of string entries, in XML or binary form.
[[nodiscard]] std::string xmlInfoPlist(const PlistEntries& entries);
[[nodiscard]] std::string binaryInfoPlist(const PlistEntries& entries);

}  // namespace morvane::test
