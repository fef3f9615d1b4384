#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/Scope.hpp"

namespace morvane {

// The roots a scan walks: the custom folder alone when set (taken as it is); otherwise the smart
// folders with a leading "~" expanded to `home`, or "/" for the whole disk.
[[nodiscard]] std::vector<std::string> scanRoots(const std::optional<std::string>& customFolder,
                                                 Scope scope, const std::string& home);

}  // namespace morvane
