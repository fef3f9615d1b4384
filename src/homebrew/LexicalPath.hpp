#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Joins a link's stored target to the folder holding the link: an absolute target as it is, a
// relative one after "folder/".
[[nodiscard]] std::string resolvedAgainst(std::string_view folder, std::string_view target);

// The path with "." and empty components dropped and each ".." taking away the component before
// it, without looking at the file system. "/.." stays "/"; a relative path keeps leading "..";
// no trailing "/" remains (except for "/" itself).
[[nodiscard]] std::string lexicallyNormalized(std::string_view path);

}  // namespace morvane
