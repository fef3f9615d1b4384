#include "model/Classification.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "model/Text.hpp"

namespace morvane {

namespace {

constexpr std::array<std::string_view, 4> legacyArchs = {"x86_64", "i386", "ppc", "ppc64"};

constexpr std::array<std::string_view, 17> bundleExtensionList = {
    "app",   "kext",        "dext",       "framework", "bundle", "plugin",
    "appex", "qlgenerator", "mdimporter", "prefpane",  "saver",  "component",
    "vst",   "vst3",        "audiounit",  "aaxplugin", "xpc"};

// Extensions the category rules look for at the end of a piece of the root, in any case; the
// plug-in ones last.
constexpr std::array<std::string_view, 18> ruleExtensions = {
    "kext",      "dext",   "appex",       "xpc",        "framework", "app",
    "plugin",    "bundle", "qlgenerator", "mdimporter", "prefpane",  "saver",
    "component", "vst",    "vst3",        "audiounit",  "aax",       "aaxplugin"};
constexpr std::size_t firstPluginExtension = 6;

using ExtensionSet = std::uint32_t;

constexpr ExtensionSet bitOf(std::string_view extension) {
    for (std::size_t i = 0; i < ruleExtensions.size(); ++i)
        if (ruleExtensions[i] == extension) return ExtensionSet{1} << i;
    return 0;
}

// Bits `from` to `to` (not included) of a set.
constexpr std::uint32_t bitsBetween(std::size_t from, std::size_t to) {
    return ((std::uint32_t{1} << to) - 1) & ~((std::uint32_t{1} << from) - 1);
}

constexpr ExtensionSet pluginExtensions = bitsBetween(firstPluginExtension, ruleExtensions.size());

// Folders the category rules look for anywhere in the root, each as "/name/": those of drivers,
// then those of helpers, then those of command-line tools.
constexpr std::array<std::string_view, 16> ruleFolders = {"/Extensions/",
                                                          "/Library/Printers/",
                                                          "/XPCServices/",
                                                          "/Contents/Library/LoginItems/",
                                                          "/Contents/Helpers/",
                                                          "/bin/",
                                                          "/sbin/",
                                                          "/usr/bin/",
                                                          "/usr/sbin/",
                                                          "/usr/libexec/",
                                                          "/usr/local/bin/",
                                                          "/usr/local/sbin/",
                                                          "/opt/homebrew/bin/",
                                                          "/opt/homebrew/sbin/",
                                                          "/opt/local/bin/",
                                                          "/opt/local/sbin/"};
constexpr std::size_t firstHelperFolder = 2;
constexpr std::size_t firstCliFolder = 5;

using FolderSet = std::uint32_t;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The rule extensions that the lower-cased root holds as ".name/" or ends with as ".name": the
// text after a "." up to the next "/" or the end, with no "." between. Lower-casing leaves every
// "." and "/" in place, so the pieces are compared one by one instead of lower-casing the root.
ExtensionSet extensionsOf(std::string_view root) {
    ExtensionSet found = 0;
    for (auto dot = root.find('.'); dot != std::string_view::npos; dot = root.find('.', dot + 1)) {
        const auto end = std::min(root.find_first_of("./", dot + 1), root.size());
        if (end < root.size() && root[end] == '.') continue;
        const auto piece = root.substr(dot + 1, end - dot - 1);
        for (std::size_t i = 0; i < ruleExtensions.size(); ++i)
            if (lowercasedEquals(piece, ruleExtensions[i])) found |= ExtensionSet{1} << i;
    }
    return found;
}

// The rule folders the root holds: every one starts with "/", so only the root's slashes are
// looked at, once each.
FolderSet foldersOf(std::string_view root) {
    FolderSet found = 0;
    for (auto slash = root.find('/'); slash != std::string_view::npos;
         slash = root.find('/', slash + 1)) {
        const auto rest = root.substr(slash);
        for (std::size_t i = 0; i < ruleFolders.size(); ++i)
            if (rest.size() >= ruleFolders[i].size() && rest[1] == ruleFolders[i][1] &&
                rest.starts_with(ruleFolders[i]))
                found |= FolderSet{1} << i;
    }
    return found;
}

bool isLibrary(std::string_view root, ExtensionSet extensions) {
    return root.ends_with(".dylib") || root.ends_with(".so") || root.ends_with(".a") ||
           (extensions & bitOf("framework")) != 0;
}

}  // namespace

bool containsArm64(const ArchNames& archs) { return archs.contains("arm64"); }

bool isLegacyOnly(const ArchNames& archs) {
    const bool anyLegacy = std::any_of(archs.begin(), archs.end(), [](std::string_view arch) {
        return std::find(legacyArchs.begin(), legacyArchs.end(), arch) != legacyArchs.end();
    });
    return anyLegacy && !containsArm64(archs);
}

// Every hit's path is looked at piece by piece, so nothing is allocated for a piece.
bool hasBundleExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const auto extension = name.substr(dot + 1);
    return std::any_of(bundleExtensionList.begin(), bundleExtensionList.end(),
                       [&](std::string_view known) { return lowercasedEquals(extension, known); });
}

// The non-empty pieces of the path, each after a "/", up to the first bundle piece.
BundleRoot bundleRoot(std::string_view path) {
    std::string accumulated;
    accumulated.reserve(path.size() + 1);
    for (std::size_t start = 0; start < path.size();) {
        const auto slash = std::min(path.find('/', start), path.size());
        if (slash > start) {
            const auto piece = path.substr(start, slash - start);
            accumulated += '/';
            accumulated += piece;
            if (hasBundleExtension(piece)) return {std::move(accumulated), true};
        }
        start = slash + 1;
    }
    return {std::string(path), false};
}

// Each piece must follow exactly one "/" right after the previous piece for the spelled root to be
// the path's beginning.
std::optional<BundleRootView> bundleRootWithin(std::string_view path) {
    std::size_t end = 0;  // of the root spelled so far, in `path`
    bool spelledAsPath = true;
    for (std::size_t start = 0; start < path.size();) {
        const auto slash = std::min(path.find('/', start), path.size());
        if (slash > start) {
            spelledAsPath = spelledAsPath && start == end + 1 && path[end] == '/';
            end = slash;
            if (hasBundleExtension(path.substr(start, slash - start))) {
                if (!spelledAsPath) return std::nullopt;
                return BundleRootView{path.substr(0, end), true};
            }
        }
        start = slash + 1;
    }
    return BundleRootView{path, false};
}

Category classifyCategory(std::string_view root) {
    const ExtensionSet extensions = extensionsOf(root);
    const FolderSet folders = foldersOf(root);
    if ((extensions & (bitOf("kext") | bitOf("dext"))) != 0 ||
        (folders & bitsBetween(0, firstHelperFolder)) != 0)
        return Category::driver;
    if ((extensions & (bitOf("appex") | bitOf("xpc"))) != 0 ||
        (folders & bitsBetween(firstHelperFolder, firstCliFolder)) != 0)
        return Category::helper;
    if ((extensions & pluginExtensions) != 0) return Category::plugin;
    if (isLibrary(root, extensions)) return Category::library;
    if ((folders & bitsBetween(firstCliFolder, ruleFolders.size())) != 0) return Category::cliTool;
    if ((extensions & bitOf("app")) != 0) return Category::application;
    return Category::other;
}

Fix suggestFix(std::string_view root, bool isApple, bool hasArm64) {
    if (isApple) return Fix::apple;
    if (hasArm64) return Fix::keep;
    if (contains(root, "/opt/homebrew/") || contains(root, "/usr/local/Cellar/"))
        return Fix::homebrew;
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
