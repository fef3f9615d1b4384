#include "platform/BundleLayout.hpp"

#include <filesystem>

#include "platform/FolderAccess.hpp"

namespace morvane {

namespace fs = std::filesystem;

namespace {

// At any length of the path, as the walk records bundles.
bool isFolder(const fs::path& path) { return deepPathKind(path.string()) == DeepPathKind::folder; }

}  // namespace

BundleLayout bundleLayout(const std::string& bundlePath) {
    const fs::path bundle(bundlePath);
    if (const auto contents = bundle / "Contents"; isFolder(contents))
        return {BundleKind::deep,
                (contents / "Info.plist").string(),
                {(contents / "MacOS").string(), contents.string()}};
    if (const auto current = bundle / "Versions" / "Current"; isFolder(current))
        return {BundleKind::framework,
                (current / "Resources" / "Info.plist").string(),
                {current.string()}};
    return {BundleKind::shallow, (bundle / "Info.plist").string(), {bundle.string()}};
}

std::string bundleBaseName(const std::string& bundlePath) {
    auto path = fs::path(bundlePath);
    if (!path.has_filename()) path = path.parent_path();
    return path.stem().string();
}

}  // namespace morvane
