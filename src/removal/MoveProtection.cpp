#include "removal/MoveProtection.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "homebrew/LexicalPath.hpp"
#include "platform/RealPath.hpp"
#include "removal/Deletability.hpp"
#include "removal/VolumeNames.hpp"

namespace morvane {

namespace {

bool isProtectedSpelling(std::string_view path) {
    static const auto prefixKeys = [] {
        std::array<std::string, protectedPrefixes.size()> keys;
        std::transform(protectedPrefixes.begin(), protectedPrefixes.end(), keys.begin(),
                       [](std::string_view prefix) { return volumeNameKey(prefix); });
        return keys;
    }();
    std::string key = volumeNameKey(path);
    if (!key.ends_with('/')) key += '/';
    // In a protected folder, that folder itself, or a folder that holds one.
    return std::any_of(prefixKeys.begin(), prefixKeys.end(), [&](const std::string& prefix) {
        return key.starts_with(prefix) || prefix.starts_with(key);
    });
}

// Absent when the parent folder cannot be resolved: then nothing is there to move either.
std::optional<std::string> canonicalPath(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return realPathOf(std::string(path));
    const auto parent = realPathOf(slash == 0 ? "/" : std::string(path.substr(0, slash)));
    if (!parent) return std::nullopt;
    return (*parent == "/" ? "" : *parent) + "/" + std::string(name);
}

}  // namespace

bool isProtectedAtMove(std::string_view path) {
    if (isProtectedSpelling(path) || isProtectedSpelling(lexicallyNormalized(path))) return true;
    const auto canonical = canonicalPath(path);
    return canonical && isProtectedSpelling(*canonical);
}

}  // namespace morvane
