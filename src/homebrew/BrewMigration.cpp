#include "homebrew/BrewMigration.hpp"

#include <sys/stat.h>

#include "homebrew/BrewPlan.hpp"
#include "homebrew/BrewfileText.hpp"

namespace morvane {

std::variant<std::string, PrefixUnlisted> migrationBrewfile(const std::string& oldPrefix,
                                                            const std::string& nativePrefix) {
    auto files = readBrewPrefixFiles(oldPrefix);
    if (auto* unlisted = std::get_if<PrefixUnlisted>(&files)) return std::move(*unlisted);
    return brewfileText(
        brewPlan(std::get<BrewPrefixFiles>(files), installedNames(nativePrefix), nativePrefix));
}

bool hasCellar(const std::string& prefix) {
    struct stat info {};
    return ::stat((prefix + "/Cellar").c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace morvane
