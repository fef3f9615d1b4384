#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/WholeFile.hpp"
#include "scan/ScanFile.hpp"
#include "scan/Scanner.hpp"
#include "support/FolderTrash.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::ManualMainQueue;
using test::TempDir;
using test::thinMachO;

constexpr std::uint32_t x86_64 = 0x01000007;
constexpr std::uint32_t arm64 = 0x0100000C;

bool anyUnder(const std::vector<BinaryHit>& hits, const std::string& top) {
    return std::any_of(hits.begin(), hits.end(),
                       [&](const BinaryHit& hit) { return hit.path.starts_with(top + "/"); });
}

// Given a row moved to the Trash after Stop but before the stopped walk's closing batch, that
// batch must neither list the row again nor put it back into the cache.
TEST(ScannerTrash, GivenARemovalBetweenStopAndTheClosingBatchTheRowStaysGone) {
    // 2500 files of one application: the first batch (2000 hits) shows its row, the closing batch
    // brings the other 500.
    constexpr int files = 2500;
    constexpr std::size_t firstBatch = 2000;
    for (const bool wholeRow : {true, false}) {
        TempDir tree;
        for (int i = 0; i < files; ++i)
            tree.write("Foo.app/Contents/MacOS/f" + std::to_string(i), thinMachO(x86_64));
        const std::string root = tree / "Foo.app";
        TempDir support;
        const std::string cacheFile = support / "last-scan.json";
        test::FolderTrash trash(support.path() / "Trash");
        ManualMainQueue queue;
        ScannerSettings settings;
        settings.cacheFile = cacheFile;
        settings.walkThreads = 1;
        settings.trash = &trash;
        Scanner scanner(queue, std::move(settings));

        scanner.startScan({tree.path().string()});
        while (scanner.allHits().size() < firstBatch) queue.runNextWhenPosted();
        ASSERT_EQ(scanner.groups().size(), 1u);
        // The closing batch and the finish are posted, not yet run.
        while (queue.pendingCount() < 2) std::this_thread::yield();
        scanner.stopScan();
        ASSERT_FALSE(scanner.scanning());
        if (wholeRow)
            EXPECT_EQ(scanner.trashRoots({root}), std::nullopt);
        else
            EXPECT_EQ(scanner.trashPath(root), std::nullopt);
        queue.drain();

        EXPECT_TRUE(std::filesystem::exists(trash.folder() / "Foo.app"));
        EXPECT_FALSE(anyUnder(scanner.allHits(), root)) << wholeRow;
        EXPECT_TRUE(scanner.groups().empty()) << wholeRow;
        scanner.waitUntilSaved();
        const auto saved = decodeScanFile(*readWholeFile(cacheFile));
        ASSERT_TRUE(saved);
        EXPECT_FALSE(anyUnder(saved->hits, root)) << wholeRow;
        EXPECT_TRUE(scanner.lastScanDate());
    }
}

std::string infoPlist(const std::string& identifier) {
    return "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" + identifier +
           "</string></dict></plist>";
}

// The index is built on another thread; wait for it rather than for a fixed time.
RootsByIdentifier indexOnceItHas(const Scanner& scanner, const std::string& identifier) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        auto index = scanner.recordedBundles();
        if (index->all().contains(identifier)) return index->all();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return scanner.recordedBundles()->all();
}

// Given a cache and then a scan, the index should follow the bundles of every architecture each
// of them recorded.
TEST(ScannerTrash, GivenACacheLoadAndThenAScanTheBundleIndexFollowsTheRecordedBundles) {
    TempDir tree;
    tree.write("Cached.app/Contents/Info.plist", infoPlist("com.example.cached"));
    tree.write("Native.app/Contents/Info.plist", infoPlist("com.example.native"));
    tree.write("Native.app/Contents/MacOS/Native", thinMachO(arm64));
    TempDir support;
    const std::string cacheFile = support / "last-scan.json";
    ScanFile file;
    file.version = currentCacheVersion;
    BinaryHit cached;
    cached.path = tree / "Cached.app/Contents/MacOS/Cached";
    cached.archs = {"x86_64"};
    file.hits = {cached};
    support.write("last-scan.json", encodeScanFile(file));

    ManualMainQueue queue;
    const PlistBundleInfo bundleInfo;
    ScannerSettings settings;
    settings.cacheFile = cacheFile;
    settings.bundleInfo = &bundleInfo;
    Scanner scanner(queue, std::move(settings));
    EXPECT_EQ(indexOnceItHas(scanner, "com.example.cached"),
              (RootsByIdentifier{{"com.example.cached", {tree / "Cached.app"}}}));

    scanner.startScan({tree / "Native.app"});
    while (scanner.scanning()) queue.runNextWhenPosted();
    EXPECT_EQ(indexOnceItHas(scanner, "com.example.native"),
              (RootsByIdentifier{{"com.example.native", {tree / "Native.app"}}}));
}

}  // namespace
}  // namespace morvane
