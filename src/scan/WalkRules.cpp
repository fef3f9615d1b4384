#include "scan/WalkRules.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "model/Text.hpp"

namespace morvane {

namespace {

constexpr std::array<std::string_view, 8> excludedPaths = {
    "/System/Volumes", "/Volumes",  "/dev", "/private/var/vm", "/.Spotlight-V100",
    "/.fseventsd",     "/.DocumentRevisions-V100", "/Library/Developer"};

constexpr std::array<std::string_view, 9> skippedNameList = {
    "Caches",       "node_modules", ".Trash", "DerivedData",     ".git",
    "CloudStorage", "Biome",        "Mobile Documents", "Homebrew"};

constexpr std::array<std::string_view, 9> skippedSuffixes = {
    ".db", ".db-wal", ".db-shm", ".wal", ".shm", ".sqlite", ".sqlite3", ".sqlite-wal", ".sqlite-shm"};

}  // namespace

bool isExcludedPath(std::string_view path) {
    return std::any_of(excludedPaths.begin(), excludedPaths.end(), [&](std::string_view excluded) {
        return path == excluded ||
               (path.starts_with(excluded) && path.size() > excluded.size() &&
                path[excluded.size()] == '/');
    });
}

bool isSkippedName(std::string_view name) {
    static const std::unordered_set<std::string_view> names(skippedNameList.begin(),
                                                            skippedNameList.end());
    return names.contains(name);
}

bool isHiddenName(std::string_view name) { return name.starts_with('.'); }

bool hasSkippedSuffix(std::string_view name) {
    const auto lower = lowercased(name);
    return std::any_of(skippedSuffixes.begin(), skippedSuffixes.end(),
                       [&](std::string_view suffix) { return std::string_view(lower).ends_with(suffix); });
}

}  // namespace morvane
