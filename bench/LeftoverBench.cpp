// Cost of the leftover search's holder index over 1,000 installed bundles, against its floor in
// the same run: a plain walk of the same folders, listing every folder down to the last file
// (what finding the bundles by walking everything costs). Then the search itself for 5
// applications with the index built, over a Library as full as a used one. bench/micro_ratios.py
// prints the targets.
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchFolder.hpp"
#include "platform/BundleInfo.hpp"
#include "removal/ApplicationFolders.hpp"
#include "removal/LeftoverFinder.hpp"
#include "support/InfoPlist.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int installedBundles = 1000;
constexpr int bundlesPerSuite = 10;  // every tenth bundle lies in a suite folder
constexpr int helperEvery = 20;      // and every twentieth in Application Support
constexpr int resourceFiles = 6;     // per bundle, beside its executable and seal
constexpr int removedApplications = 5;
constexpr int preferencesFiles = 400;       // ~/Library/Preferences of a used machine
constexpr int listedEntriesPerFolder = 40;  // LaunchAgents, LaunchDaemons, ByHost, helpers

std::string identifierOf(int bundle) { return "com.vendor" + std::to_string(bundle) + ".app"; }

// A system root and a home under one folder, made once per process.
struct InstalledMachine {
    morvane::bench::BenchFolder folder;
    std::string root = folder.path() + "/root";
    std::string home = folder.path() + "/home";
    morvane::HolderFolders holderFolders = morvane::ApplicationFolders::standardFolders(home, root);
    std::vector<std::string> bundles;

    InstalledMachine() {
        for (int i = 0; i < installedBundles; ++i) {
            std::string parent = root + "/Applications";
            if (i % helperEvery == 0)
                parent = home + "/Library/Application Support/Vendor " + std::to_string(i);
            else if (i % bundlesPerSuite == 0)
                parent = root + "/Applications/Suite " + std::to_string(i / bundlesPerSuite);
            bundles.push_back(parent + "/App " + std::to_string(i) + ".app");
            writeBundle(bundles.back(), identifierOf(i));
        }
        for (int i = 0; i < preferencesFiles; ++i)
            write(home + "/Library/Preferences/" + identifierOf(i) + ".plist");
        for (int i = 0; i < listedEntriesPerFolder; ++i) {
            write(home + "/Library/Preferences/ByHost/" + identifierOf(i) + ".0123.plist");
            write(home + "/Library/LaunchAgents/" + identifierOf(i) + ".agent.plist");
            write(root + "/Library/LaunchAgents/" + identifierOf(i) + ".agent.plist");
            write(root + "/Library/LaunchDaemons/" + identifierOf(i) + ".helper.plist");
            write(root + "/Library/PrivilegedHelperTools/" + identifierOf(i) + ".helper");
            fs::create_directories(home + "/Library/Caches/" + identifierOf(i));
            fs::create_directories(home + "/Library/Containers/" + identifierOf(i));
        }
    }

    static void write(const std::string& path, const std::string& bytes = "x") {
        fs::create_directories(fs::path(path).parent_path());
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) throw std::runtime_error("cannot write " + path);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    static void writeBundle(const std::string& bundle, const std::string& identifier) {
        write(bundle + "/Contents/Info.plist",
              morvane::test::xmlInfoPlist({{"CFBundleIdentifier", identifier},
                                           {"CFBundleExecutable", "main"},
                                           {"CFBundleShortVersionString", "1.2.3"},
                                           {"CFBundleName", "App"}}));
        write(bundle + "/Contents/PkgInfo", "APPL????");
        write(bundle + "/Contents/MacOS/main", std::string(4096, 'm'));
        write(bundle + "/Contents/_CodeSignature/CodeResources", "<plist/>");
        for (int r = 0; r < resourceFiles; ++r)
            write(bundle + "/Contents/Resources/resource-" + std::to_string(r), "r");
    }
};

const InstalledMachine& machine() {
    static const InstalledMachine built;
    return built;
}

// Every folder listed, every entry's type taken from the listing: nothing is read or stated.
std::size_t plainWalk(const std::string& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) return 0;
    std::size_t entries = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        ++entries;
        if (entry->d_type == DT_DIR) entries += plainWalk(folder + "/" + std::string(name));
    }
    return entries;
}

void BM_PlainWalkOfHolderFolders(benchmark::State& state) {
    const auto& fixture = machine();
    for (auto _ : state) {
        std::size_t entries = 0;
        for (const auto& folder : fixture.holderFolders.applications) entries += plainWalk(folder);
        for (const auto& folder : fixture.holderFolders.support) entries += plainWalk(folder);
        benchmark::DoNotOptimize(entries);
    }
}

// Built afresh, so every Info.plist is read: the first search after the program starts.
void BM_HolderIndexOfInstalledBundles(benchmark::State& state) {
    const auto& fixture = machine();
    const morvane::PlistBundleInfo bundleInfo;
    for (auto _ : state) {
        const morvane::ApplicationFolders folders(fixture.holderFolders, bundleInfo);
        const auto index = folders.index();
        if (index.all().size() != installedBundles) state.SkipWithError("a bundle was missed");
    }
    state.counters["bundles"] = installedBundles;
}

// Every later search: the Info.plists are only stated, not read again.
void BM_HolderIndexOfInstalledBundlesAgain(benchmark::State& state) {
    const auto& fixture = machine();
    const morvane::PlistBundleInfo bundleInfo;
    const morvane::ApplicationFolders folders(fixture.holderFolders, bundleInfo);
    (void)folders.index();
    for (auto _ : state) benchmark::DoNotOptimize(folders.index());
}

void BM_LeftoversOfFiveApplications(benchmark::State& state) {
    const auto& fixture = machine();
    const morvane::PlistBundleInfo bundleInfo;
    const auto installed = morvane::ApplicationFolders(fixture.holderFolders, bundleInfo).index();
    // The window also knows every bundle the scan recorded.
    std::vector<std::string> hitPaths;
    for (const auto& bundle : fixture.bundles) hitPaths.push_back(bundle + "/Contents/MacOS/main");
    const auto recorded = morvane::indexBundleIdentifiers(hitPaths, bundleInfo);
    std::vector<morvane::BundleGroup> groups;
    for (int i = 1; i <= removedApplications; ++i) {
        morvane::BundleGroup group;
        group.root = fixture.bundles[static_cast<std::size_t>(i)];
        group.isBundle = true;
        groups.push_back(std::move(group));
    }
    const morvane::LeftoverFolders folders{fixture.home, fixture.root + "/Library"};
    std::size_t found = 0;
    for (auto _ : state) {
        const auto leftovers =
            morvane::findLeftovers(groups, folders, bundleInfo, {&recorded, &installed});
        found = leftovers.size();
    }
    if (found == 0) state.SkipWithError("nothing was found");
    state.counters["leftovers"] = static_cast<double>(found);
}

BENCHMARK(BM_PlainWalkOfHolderFolders)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HolderIndexOfInstalledBundles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HolderIndexOfInstalledBundlesAgain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LeftoversOfFiveApplications)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
