#include "signing/MainExecutable.hpp"

#include <sys/stat.h>

#include <string_view>

#include "platform/BundleInfo.hpp"
#include "signing/BundleExecutable.hpp"
#include "signing/FileReader.hpp"
#include "signing/SignatureIntegrity.hpp"

namespace morvane {

namespace {

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::optional<MainExecutable> mainExecutable(const SealedFolder& folder) {
    auto infoPlist = readSmallFile(folder.infoPlist, maxInfoPlistSize);
    if (!infoPlist) return std::nullopt;
    const auto keys = bundleKeysOf(
        std::string_view(reinterpret_cast<const char*>(infoPlist->data()), infoPlist->size()));
    if (!keys || !keys->bundleExecutable || !isPlainFileName(*keys->bundleExecutable))
        return std::nullopt;
    auto path = folder.executableFolder + "/" + *keys->bundleExecutable;
    if (!isRegularFile(path)) return std::nullopt;
    return MainExecutable{std::move(path), std::move(*infoPlist)};
}

}  // namespace morvane
