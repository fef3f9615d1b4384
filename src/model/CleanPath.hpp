#pragma once

#include <string_view>

namespace morvane {

// True when `path` starts with "/" and has no empty, "." or ".." component: "/" itself is clean,
// "/a/" (a trailing "/"), "//a", "/a/./b" and "/a/../b" are not. Such a path names one file
// however it is joined or compared as text.
[[nodiscard]] bool isCleanAbsolutePath(std::string_view path);

}  // namespace morvane
