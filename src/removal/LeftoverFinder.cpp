#include "removal/LeftoverFinder.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "model/Text.hpp"
#include "removal/TrashMoves.hpp"

namespace morvane {

namespace {

constexpr std::string_view applicationSuffix = ".app";
constexpr std::string_view plistSuffix = ".plist";

// How an entry of a listed folder must be named after the identifier B.
enum class NameTest {
    identifierThenDot,   // B + "." + more
    identifierAndPlist,  // B + more, ending in ".plist"
    identifierPrefix,    // B, or B + more
};

enum class NameMatch { none, reliable, runOn };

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

// B running straight on into more characters ("com.foo" in "com.foobar.plist") is only a
// guess: another vendor's identifier may begin the same way.
NameMatch match(NameTest test, std::string_view entry, std::string_view identifier) {
    if (!entry.starts_with(identifier)) return NameMatch::none;
    const std::string_view rest = entry.substr(identifier.size());
    const bool continuesWithDot = rest.starts_with('.');
    switch (test) {
        case NameTest::identifierThenDot:
            return continuesWithDot ? NameMatch::reliable : NameMatch::none;
        case NameTest::identifierAndPlist:
            if (!entry.ends_with(plistSuffix)) return NameMatch::none;
            return continuesWithDot ? NameMatch::reliable : NameMatch::runOn;
        case NameTest::identifierPrefix:
            return rest.empty() || continuesWithDot ? NameMatch::reliable : NameMatch::runOn;
    }
    return NameMatch::none;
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
    // The application the next offers are made for.
    void forApplication(std::string root) { application_ = std::move(root); }

    // A path offered again is credited to this application too; offered as a reliable match
    // after a fuzzy one, it becomes reliable.
    void offer(const std::string& path, bool fuzzy, bool system) {
        if (const auto it = positions_.find(path); it != positions_.end()) {
            Leftover& earlier = found_[it->second];
            if (earlier.fuzzy && !fuzzy) {
                earlier.fuzzy = false;
                earlier.on = true;
            }
            if (std::find(earlier.applications.begin(), earlier.applications.end(), application_) ==
                earlier.applications.end())
                earlier.applications.push_back(application_);
            return;
        }
        if (!exists(path)) return;
        positions_.emplace(path, found_.size());
        found_.push_back({path, fuzzy, system, !fuzzy, {application_}});
    }
    [[nodiscard]] std::vector<Leftover> take() { return std::move(found_); }

  private:
    std::string application_;
    std::unordered_map<std::string, std::size_t> positions_;
    std::vector<Leftover> found_;
};

// What the search knows of the identifiers beyond the applications' own.
struct Claims {
    // The identifiers of the applications and those of the bundles that stay and begin with one
    // of them: an entry named after several belongs to the longest.
    std::set<std::string> identifiers;
    // The search for holders stopped at a bound: any identifier match may be another bundle's.
    bool holdersCut = false;
};

// The longest of the claimed identifiers the entry is named after in this place.
std::string_view owner(NameTest test, std::string_view entry, const Claims& claims) {
    std::string_view longest;
    for (const auto& identifier : claims.identifiers)
        if (identifier.size() > longest.size() && match(test, entry, identifier) != NameMatch::none)
            longest = identifier;
    return longest;
}

void collectByIdentifier(const std::string& identifier, const LeftoverFolders& folders,
                         const Claims& claims, Collector& collector) {
    const std::string userLibrary = folders.home + "/Library";
    const bool guess = claims.holdersCut;
    for (const auto place : identifierPlaces)
        collector.offer(userLibrary + filledIn(place, identifier), guess, false);
    // A bare word would match nearly every entry of these folders.
    if (identifier.find('.') == std::string::npos) return;
    for (const auto& place : listedPlaces) {
        const std::string folder =
            (place.inUserLibrary ? userLibrary : folders.systemLibrary) + std::string(place.folder);
        const auto names = entryNames(folder);
        if (!names) continue;
        for (const auto& name : *names) {
            const NameMatch found = match(place.test, name, identifier);
            if (found == NameMatch::none || owner(place.test, name, claims) != identifier) continue;
            collector.offer(folder + "/" + name, guess || found == NameMatch::runOn, place.system);
        }
    }
}

// The identifier of the application at `root`, when it has a usable one.
std::optional<std::string> usableIdentifier(const std::string& root, const BundleInfo& bundleInfo) {
    auto keys = bundleInfo.keys(root);
    if (!keys || !keys->bundleIdentifier || !isUsableName(*keys->bundleIdentifier))
        return std::nullopt;
    return std::move(keys->bundleIdentifier);
}

bool isAmong(const std::string& path, const std::vector<BundleGroup>& groups) {
    return std::any_of(groups.begin(), groups.end(),
                       [&](const BundleGroup& group) { return isAtOrUnder(path, group.root); });
}

bool holdsNow(const std::string& root, const std::string& identifier,
              const BundleInfo& bundleInfo) {
    const auto keys = bundleInfo.keys(root);
    return keys && keys->bundleIdentifier == identifier;
}

// The identifiers, among `identifiers` and those beginning with one of them, that a bundle
// outside `groups` holds now.
std::set<std::string> identifiersStaying(const std::set<std::string>& identifiers,
                                         const std::vector<BundleGroup>& groups,
                                         const BundleInfo& bundleInfo,
                                         const std::vector<const BundleIdentifierIndex*>& holders) {
    std::set<std::string> staying;
    for (const BundleIdentifierIndex* index : holders) {
        for (const auto& [identifier, roots] : index->holdersBeginningWith(identifiers)) {
            if (staying.contains(identifier)) continue;
            // A structured binding is named in the capture: clang before 16 cannot capture it.
            const bool held = std::any_of(
                roots.begin(), roots.end(), [&, &identifier = identifier](const std::string& root) {
                    return !isAmong(root, groups) && holdsNow(root, identifier, bundleInfo);
                });
            if (held) staying.insert(identifier);
        }
    }
    return staying;
}

}  // namespace

std::vector<Leftover> findLeftovers(const std::vector<BundleGroup>& groups,
                                    const LeftoverFolders& folders, const BundleInfo& bundleInfo,
                                    const std::vector<const BundleIdentifierIndex*>& holders) {
    std::vector<std::pair<const BundleGroup*, std::optional<std::string>>> applications;
    std::set<std::string> identifiers;
    for (const auto& group : groups) {
        if (!group.root.ends_with(applicationSuffix)) continue;
        auto identifier = usableIdentifier(group.root, bundleInfo);
        if (identifier) identifiers.insert(*identifier);
        applications.emplace_back(&group, std::move(identifier));
    }
    const auto staying = identifiersStaying(identifiers, groups, bundleInfo, holders);
    Claims claims{identifiers, std::any_of(holders.begin(), holders.end(),
                                           [](const auto* index) { return index->cut(); })};
    claims.identifiers.insert(staying.begin(), staying.end());

    const std::string userLibrary = folders.home + "/Library";
    Collector collector;
    for (const auto& [group, identifier] : applications) {
        collector.forApplication(group->root);
        if (identifier && !staying.contains(*identifier))
            collectByIdentifier(*identifier, folders, claims, collector);
        const std::string name = applicationName(group->root);
        if (!isUsableName(name)) continue;
        for (const auto place : namePlaces)
            collector.offer(userLibrary + std::string(place) + name, true, false);
    }
    return collector.take();
}

}  // namespace morvane
