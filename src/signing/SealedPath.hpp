#pragma once

#include <string_view>

namespace morvane {

// True for a path a seal may record: relative, not empty, free of NUL, and without an empty,
// "." or ".." component.
[[nodiscard]] bool isPlainRelativePath(std::string_view path);

}  // namespace morvane
