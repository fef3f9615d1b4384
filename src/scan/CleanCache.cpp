#include "scan/CleanCache.hpp"

#include "model/CleanPath.hpp"

namespace morvane {

bool isKeptCachePath(std::string_view path) { return isCleanAbsolutePath(path); }

void dropUncleanRoots(std::vector<std::string>& roots) {
    std::erase_if(roots, [](const std::string& root) { return !isKeptCachePath(root); });
}

}  // namespace morvane
