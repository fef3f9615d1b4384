#pragma once

#include <string_view>

namespace morvane {

// Pruning rules of the walk, tested on each item before anything of it is read.

// The path is one of the excluded folders or lies below one.
[[nodiscard]] bool isExcludedPath(std::string_view path);
// The last path component is a name never entered (also a plain file of that name).
[[nodiscard]] bool isSkippedName(std::string_view name);
// Hidden names begin with ".".
[[nodiscard]] bool isHiddenName(std::string_view name);
// Database files, tested on the lower-cased last path component.
[[nodiscard]] bool hasSkippedSuffix(std::string_view name);

}  // namespace morvane
