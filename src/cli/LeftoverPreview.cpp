/*
 * Turns the bundles given on the command line into rows without hits, gathers the identifiers that
 * installed bundles hold, and passes both to findLeftovers, whose result becomes CSV or JSON text.
 * The identifiers come from the standard application folders and, when the cache is in use, also
 * from its recorded hit paths. A path that is not a folder ends the work before any index is
 * built.
 */
#include "cli/LeftoverPreview.hpp"

#include "export/CsvText.hpp"
#include "model/JsonWriter.hpp"
#include "removal/ApplicationFolders.hpp"
#include "removal/BundleIdentifierIndex.hpp"
#include "removal/LeftoverFinder.hpp"
#include "scan/CacheLocation.hpp"
#include "scan/ScanFile.hpp"
#include "scan/ScanRoots.hpp"

namespace morvane::cli {

namespace {

// The rows the window would show for the given bundles, each under its real path.
std::variant<std::vector<BundleGroup>, UsageError> bundleGroups(
    const std::vector<std::string>& given) {
    std::vector<BundleGroup> groups;
    for (const auto& path : given) {
        const auto root = resolveGivenRoot(path);
        // One bad path rejects the whole list, so a partial preview is never returned.
        if (root.status == GivenRoot::Status::notAFolder)
            return UsageError{"not a folder: " + path};
        groups.push_back(BundleGroup{.root = root.path, .isBundle = true, .hits = {}});
    }
    return groups;
}

// The recorded hit paths of the window's cache; none when it is missing or not accepted.
std::vector<std::string> cachedHitPaths(const Paths& paths) {
    const auto file = readCacheFile(cacheFilePath(paths));
    // Without a usable cache the index is built from no paths, so --cache then adds no identifiers
    // and raises no error.
    if (!file) return {};
    std::vector<std::string> hitPaths;
    hitPaths.reserve(file->hits.size());
    for (const auto& hit : file->hits) hitPaths.push_back(hit.path);
    return hitPaths;
}

// Both formats share this spelling. The view stays valid because it points at string literals.
std::string_view flagText(bool flag) { return flag ? "true" : "false"; }

std::string leftoversCsv(const std::vector<Leftover>& leftovers) {
    std::string out = "path,on,system,fuzzy\n";
    for (const auto& leftover : leftovers) {
        appendQuotedEscaped(out, leftover.path);
        out += ',';
        out += flagText(leftover.on);
        out += ',';
        out += flagText(leftover.system);
        out += ',';
        out += flagText(leftover.fuzzy);
        out += '\n';
    }
    return out;
}

std::string leftoversJson(const std::vector<Leftover>& leftovers) {
    std::string out = "[";
    for (std::size_t i = 0; i < leftovers.size(); ++i) {
        // The comma goes before each element but the first, so an empty list comes out as "[]".
        if (i > 0) out += ',';
        out += "{\"path\":";
        appendJsonString(out, leftovers[i].path);
        out += ",\"on\":";
        out += flagText(leftovers[i].on);
        out += ",\"system\":";
        out += flagText(leftovers[i].system);
        out += ",\"fuzzy\":";
        out += flagText(leftovers[i].fuzzy);
        out += '}';
    }
    out += "]\n";
    return out;
}

}  // namespace

std::variant<std::string, UsageError> leftoverPreview(const Options& options, const Paths& paths,
                                                      const BundleInfo& bundleInfo) {
    const auto groups = bundleGroups(options.paths);
    if (const auto* error = std::get_if<UsageError>(&groups)) return *error;
    const auto home = paths.home();
    const auto installed =
        ApplicationFolders(ApplicationFolders::standardFolders(home), bundleInfo).index();
    std::vector<const BundleIdentifierIndex*> holders = {&installed};
    // Declared outside the condition because `holders` keeps its address until findLeftovers has
    // run.
    BundleIdentifierIndex recorded;
    if (options.useCache) {
        recorded = indexBundleIdentifiers(cachedHitPaths(paths), bundleInfo);
        holders.push_back(&recorded);
    }
    const auto leftovers = findLeftovers(std::get<std::vector<BundleGroup>>(groups),
                                         LeftoverFolders{.home = home}, bundleInfo, holders);
    // Every format but json gives CSV here; parseOptions has already refused hits together with
    // --leftovers.
    return options.format == OutputFormat::json ? leftoversJson(leftovers)
                                                : leftoversCsv(leftovers);
}

}  // namespace morvane::cli
