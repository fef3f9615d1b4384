#pragma once

#include <string>
#include <vector>

namespace morvane {

enum class BundleKind { deep, framework, shallow };

// Where a bundle folder keeps its Info.plist and where its main executable may be.
struct BundleLayout {
    BundleKind kind = BundleKind::shallow;
    std::string infoPlist;
    // Folders that may hold the main executable, most likely first.
    std::vector<std::string> executableFolders;
};

// The layout of the bundle folder at `bundlePath`: deep when it has a Contents folder, framework
// when it has Versions/Current, else shallow. Only tests for those folders, at any length of the
// path.
[[nodiscard]] BundleLayout bundleLayout(const std::string& bundlePath);

// The bundle's folder name without its extension ("Tool" for ".../Tool.app").
[[nodiscard]] std::string bundleBaseName(const std::string& bundlePath);

}  // namespace morvane
