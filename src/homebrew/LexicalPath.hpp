#pragma once

#include <string>
#include <string_view>

namespace morvane {

// The path with "." and empty components dropped and each ".." taking away the component before
// it, without looking at the file system. "/.." stays "/"; a relative path keeps leading "..";
// no trailing "/" remains (except for "/" itself).
[[nodiscard]] std::string lexicallyNormalized(std::string_view path);

}  // namespace morvane
