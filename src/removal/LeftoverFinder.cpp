#include "removal/LeftoverFinder.hpp"

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "model/Text.hpp"

namespace morvane {

namespace {

constexpr std::string_view applicationSuffix = ".app";
constexpr std::string_view plistSuffix = ".plist";

enum class NameTest { identifierThenDot, identifierAndPlist, identifierPrefix };

// A folder listed for entries named after the bundle identifier.
struct ListedPlace {
    bool inUserLibrary = true;  // else in the system Library
    std::string_view folder;
    NameTest test;
    bool system = false;
};

constexpr std::array<std::string_view, 8> identifierPlaces = {
    "/Preferences/{}.plist",
    "/Containers/{}",
    "/Caches/{}",
    "/HTTPStorages/{}",
    "/HTTPStorages/{}.binarycookies",
    "/Saved Application State/{}.savedState",
    "/WebKit/{}",
    "/Application Scripts/{}",
};

constexpr std::array<ListedPlace, 5> listedPlaces = {{
    {true, "/Preferences/ByHost", NameTest::identifierThenDot, false},
    {true, "/LaunchAgents", NameTest::identifierAndPlist, false},
    {false, "/LaunchAgents", NameTest::identifierAndPlist, true},
    {false, "/LaunchDaemons", NameTest::identifierAndPlist, true},
    {false, "/PrivilegedHelperTools", NameTest::identifierPrefix, true},
}};

constexpr std::array<std::string_view, 2> namePlaces = {"/Application Support/", "/Logs/"};

// Every place holds one "{}" standing for the identifier.
std::string filledIn(std::string_view place, std::string_view identifier) {
    const auto at = place.find("{}");
    return std::string(place.substr(0, at)) + std::string(identifier) +
           std::string(place.substr(at + 2));
}

bool isUsableName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool passes(NameTest test, std::string_view entry, std::string_view identifier) {
    if (!entry.starts_with(identifier)) return false;
    switch (test) {
        case NameTest::identifierThenDot:
            return entry.size() > identifier.size() && entry[identifier.size()] == '.';
        case NameTest::identifierAndPlist:
            return entry.ends_with(plistSuffix);
        case NameTest::identifierPrefix:
            return true;
    }
    return false;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Entry names in the order the file system lists them; absent when the folder cannot be listed.
std::optional<std::vector<std::string>> entryNames(const std::string& folder) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    std::vector<std::string> names;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        names.push_back(it->path().filename().string());
    }
    return names;
}

// Last path component without its last extension: "Foo.Beta.app" gives "Foo.Beta".
std::string applicationName(const std::string& root) {
    const auto pieces = pathComponents(root);
    const std::string last = pieces.empty() ? root : std::string(pieces.back());
    const auto dot = last.rfind('.');
    return dot == std::string::npos || dot == 0 ? last : last.substr(0, dot);
}

class Collector {
  public:
    void offer(const std::string& path, bool fuzzy, bool system) {
        if (seen_.contains(path) || !exists(path)) return;
        seen_.insert(path);
        found_.push_back({path, fuzzy, system, !fuzzy});
    }
    [[nodiscard]] std::vector<Leftover> take() { return std::move(found_); }

  private:
    std::unordered_set<std::string> seen_;
    std::vector<Leftover> found_;
};

void collectByIdentifier(const std::string& identifier, const std::string& userLibrary,
                         const std::string& systemLibrary, Collector& collector) {
    for (const auto place : identifierPlaces)
        collector.offer(userLibrary + filledIn(place, identifier), false, false);
    for (const auto& place : listedPlaces) {
        const std::string folder =
            (place.inUserLibrary ? userLibrary : systemLibrary) + std::string(place.folder);
        const auto names = entryNames(folder);
        if (!names) continue;
        for (const auto& name : *names) {
            if (passes(place.test, name, identifier))
                collector.offer(folder + "/" + name, false, place.system);
        }
    }
}

}  // namespace

std::vector<Leftover> findLeftovers(const std::vector<BundleGroup>& groups,
                                    const LeftoverFolders& folders, const BundleInfo& bundleInfo) {
    const std::string userLibrary = folders.home + "/Library";
    Collector collector;
    for (const auto& group : groups) {
        if (!group.root.ends_with(applicationSuffix)) continue;
        const auto keys = bundleInfo.keys(group.root);
        if (keys && keys->bundleIdentifier && isUsableName(*keys->bundleIdentifier))
            collectByIdentifier(*keys->bundleIdentifier, userLibrary, folders.systemLibrary,
                                collector);
        const std::string name = applicationName(group.root);
        if (!isUsableName(name)) continue;
        for (const auto place : namePlaces)
            collector.offer(userLibrary + std::string(place) + name, true, false);
    }
    return collector.take();
}

}  // namespace morvane
