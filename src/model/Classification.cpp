#include "model/Classification.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "model/Text.hpp"

namespace morvane {

namespace {

constexpr std::array<std::string_view, 4> legacyArchs = {"x86_64", "i386", "ppc", "ppc64"};

constexpr std::array<std::string_view, 17> bundleExtensionList = {
    "app",       "kext", "dext",      "framework", "bundle",    "plugin",
    "appex",     "qlgenerator",       "mdimporter", "prefpane", "saver",
    "component", "vst",  "vst3",      "audiounit", "aaxplugin", "xpc"};

constexpr std::array<std::string_view, 12> pluginSuffixes = {
    ".plugin", ".bundle", ".qlgenerator", ".mdimporter", ".prefpane", ".saver",
    ".component", ".vst", ".vst3", ".audiounit", ".aax", ".aaxplugin"};

constexpr std::array<std::string_view, 11> cliDirectories = {
    "/bin/",           "/sbin/",           "/usr/bin/",          "/usr/sbin/",
    "/usr/libexec/",   "/usr/local/bin/",  "/usr/local/sbin/",   "/opt/homebrew/bin/",
    "/opt/homebrew/sbin/", "/opt/local/bin/", "/opt/local/sbin/"};

const std::unordered_set<std::string_view>& bundleExtensions() {
    static const std::unordered_set<std::string_view> set(bundleExtensionList.begin(),
                                                          bundleExtensionList.end());
    return set;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool containsOrEndsWith(std::string_view lower, std::string_view suffix) {
    return lower.ends_with(suffix) || contains(lower, std::string(suffix) + "/");
}

bool isDriver(std::string_view root, std::string_view lower) {
    return contains(lower, ".kext/") || contains(lower, ".dext/") || lower.ends_with(".kext") ||
           lower.ends_with(".dext") || contains(root, "/Extensions/") ||
           contains(root, "/Library/Printers/");
}

bool isHelper(std::string_view root, std::string_view lower) {
    return contains(lower, ".appex/") || contains(lower, ".xpc/") || lower.ends_with(".appex") ||
           lower.ends_with(".xpc") || contains(root, "/XPCServices/") ||
           contains(root, "/Contents/Library/LoginItems/") || contains(root, "/Contents/Helpers/");
}

bool isPlugin(std::string_view lower) {
    return std::any_of(pluginSuffixes.begin(), pluginSuffixes.end(),
                       [&](std::string_view suffix) { return containsOrEndsWith(lower, suffix); });
}

bool isLibrary(std::string_view root, std::string_view lower) {
    return root.ends_with(".dylib") || root.ends_with(".so") || root.ends_with(".a") ||
           containsOrEndsWith(lower, ".framework");
}

bool isCliTool(std::string_view root) {
    return std::any_of(cliDirectories.begin(), cliDirectories.end(),
                       [&](std::string_view dir) { return contains(root, dir); });
}

}  // namespace

bool containsArm64(const ArchNames& archs) { return archs.contains("arm64"); }

bool isLegacyOnly(const ArchNames& archs) {
    const bool anyLegacy = std::any_of(archs.begin(), archs.end(), [](std::string_view arch) {
        return std::find(legacyArchs.begin(), legacyArchs.end(), arch) != legacyArchs.end();
    });
    return anyLegacy && !containsArm64(archs);
}

bool hasBundleExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos &&
           bundleExtensions().contains(lowercased(name.substr(dot + 1)));
}

BundleRoot bundleRoot(std::string_view path) {
    const auto pieces = pathComponents(path);
    if (pieces.empty()) return {std::string(path), false};
    std::string accumulated;
    for (const auto piece : pieces) {
        accumulated += '/';
        accumulated += piece;
        if (hasBundleExtension(piece)) return {std::move(accumulated), true};
    }
    return {std::string(path), false};
}

Category classifyCategory(std::string_view root) {
    const auto lower = lowercased(root);
    if (isDriver(root, lower)) return Category::driver;
    if (isHelper(root, lower)) return Category::helper;
    if (isPlugin(lower)) return Category::plugin;
    if (isLibrary(root, lower)) return Category::library;
    if (isCliTool(root)) return Category::cliTool;
    if (containsOrEndsWith(lower, ".app")) return Category::application;
    return Category::other;
}

Fix suggestFix(std::string_view root, bool isApple, bool hasArm64) {
    if (isApple) return Fix::apple;
    if (hasArm64) return Fix::keep;
    if (contains(root, "/opt/homebrew/") || contains(root, "/usr/local/Cellar/")) return Fix::homebrew;
    if (root.starts_with("/opt/local/")) return Fix::macports;
    return Fix::manual;
}

std::optional<std::string> formulaName(std::string_view path) {
    const auto pieces = pathComponents(path);
    const auto cellar = std::find(pieces.begin(), pieces.end(), "Cellar");
    if (cellar == pieces.end() || std::next(cellar) == pieces.end()) return std::nullopt;
    return std::string(*std::next(cellar));
}

}  // namespace morvane
