#include "signing/BundleExecutable.hpp"

#include <filesystem>

#include "platform/BundleLayout.hpp"
#include "platform/FolderAccess.hpp"

namespace morvane {

namespace {

std::string executableName(const std::string& bundlePath, const BundleInfo& bundles) {
    if (const auto keys = bundles.keys(bundlePath)) {
        if (keys->bundleExecutable && !keys->bundleExecutable->empty())
            return *keys->bundleExecutable;
        if (keys->nsExecutable && !keys->nsExecutable->empty()) return *keys->nsExecutable;
    }
    return bundleBaseName(bundlePath);
}

}  // namespace

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::optional<std::string> bundleExecutable(const std::string& bundlePath,
                                            const BundleInfo& bundles) {
    const auto name = executableName(bundlePath, bundles);
    if (!isPlainFileName(name)) return std::nullopt;
    for (const auto& folder : bundleLayout(bundlePath).executableFolders) {
        const auto candidate = std::filesystem::path(folder) / name;
        if (deepPathKind(candidate.string()) == DeepPathKind::regularFile)
            return candidate.string();
    }
    return std::nullopt;
}

}  // namespace morvane
