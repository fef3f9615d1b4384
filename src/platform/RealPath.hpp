#pragma once

#include <optional>
#include <string>

namespace morvane {

// The path with every link and "." or ".." resolved, as the file system sees it now; absent when
// any part of it cannot be resolved.
[[nodiscard]] std::optional<std::string> realPathOf(const std::string& path);

}  // namespace morvane
