#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A loaded cache keeps only the hits, roots and signature entries whose path is absolute and
// clean (isCleanAbsolutePath): a relative path would be taken against whatever folder the program
// runs in, and an unclean one can spell a protected folder so the text tests miss it. Everything
// else of the file stays, in its order.
[[nodiscard]] bool isKeptCachePath(std::string_view path);
void dropUncleanRoots(std::vector<std::string>& roots);

}  // namespace morvane
