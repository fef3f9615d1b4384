#include "scan/WalkRules.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

#include "model/Text.hpp"

namespace morvane {

namespace {

constexpr std::array<std::string_view, 8> excludedPaths = {
    "/System/Volumes",          "/Volumes",          "/dev",
    "/private/var/vm",          "/.Spotlight-V100",  "/.fseventsd",
    "/.DocumentRevisions-V100", "/Library/Developer"};

constexpr std::array<std::string_view, 9> skippedNameList = {
    "Caches",       "node_modules", ".Trash",           "DerivedData", ".git",
    "CloudStorage", "Biome",        "Mobile Documents", "Homebrew"};

constexpr std::array<std::string_view, 9> skippedSuffixes = {
    ".db",     ".db-wal",  ".db-shm",     ".wal",       ".shm",
    ".sqlite", ".sqlite3", ".sqlite-wal", ".sqlite-shm"};

constexpr std::size_t longestSuffix =
    std::max_element(skippedSuffixes.begin(), skippedSuffixes.end(),
                     [](std::string_view a, std::string_view b) { return a.size() < b.size(); })
        ->size();

}  // namespace

bool isExcludedPath(std::string_view path) {
    return std::any_of(excludedPaths.begin(), excludedPaths.end(), [&](std::string_view excluded) {
        return path == excluded || (path.starts_with(excluded) && path.size() > excluded.size() &&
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
    // Only the tail a suffix can cover matters; an ASCII tail is lowered here without copying.
    const std::string_view tail = name.substr(name.size() - std::min(name.size(), longestSuffix));
    const bool asciiTail = std::all_of(tail.begin(), tail.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!asciiTail) {
        const auto lower = lowercased(name);
        return std::any_of(
            skippedSuffixes.begin(), skippedSuffixes.end(),
            [&](std::string_view suffix) { return std::string_view(lower).ends_with(suffix); });
    }
    std::array<char, longestSuffix> lowered{};
    std::transform(tail.begin(), tail.end(), lowered.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    const std::string_view loweredTail(lowered.data(), tail.size());
    return std::any_of(skippedSuffixes.begin(), skippedSuffixes.end(),
                       [&](std::string_view suffix) { return loweredTail.ends_with(suffix); });
}

}  // namespace morvane
