#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/WholeFile.hpp"
#include "scan/ScanFile.hpp"
#include "scan/Scanner.hpp"
#include "support/FailingThreads.hpp"
#include "support/FolderTrash.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/TempDir.hpp"
#include "support/TrashAndWait.hpp"
#include "support/WatchedThreads.hpp"

namespace morvane {
namespace {

using test::ManualMainQueue;
using test::TempDir;
using test::thinMachO;

constexpr std::uint32_t x86_64 = 0x01000007;
constexpr std::uint32_t arm64 = 0x0100000C;

bool anyUnder(const HitList& hits, const std::string& top) {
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
        test::WatchedThreads threads;
        ScannerSettings settings;
        settings.cacheFile = cacheFile;
        settings.walkThreads = 1;
        settings.trash = &trash;
        settings.startThread = threads.starter();
        Scanner scanner(queue, std::move(settings));

        scanner.startScan({tree.path().string()});
        while (scanner.allHits().size() < firstBatch) queue.runNextWhenPosted();
        ASSERT_EQ(scanner.groups().size(), 1u);
        // The walk has found the other 500 and ended; its closing batch and finish run after
        // the move's result.
        threads.waitUntilAllEnded();
        auto closingPosts = queue.takePending();
        scanner.stopScan();
        ASSERT_FALSE(scanner.scanning());
        if (wholeRow)
            EXPECT_EQ(test::trashRootsAndWait(scanner, queue, {root}), std::nullopt);
        else
            EXPECT_EQ(test::trashPathAndWait(scanner, queue, root), std::nullopt);
        queue.repost(std::move(closingPosts));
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
        auto index = scanner.recordedBundles().get();
        if (index->all().contains(identifier)) return index->all();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return scanner.recordedBundles().get()->all();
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

// A Trash that takes its time over each move, as one on a slow volume does.
class SlowTrash final : public Trash {
  public:
    explicit SlowTrash(Trash& trash) : trash_(trash) {}
    std::optional<TrashFailure> moveItemToTrash(const ItemInFolder& item) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return trash_.moveItemToTrash(item);
    }

  private:
    Trash& trash_;
};

class ScannerTrashRun : public ::testing::Test {
  protected:
    TempDir tree;
    TempDir support;
    std::string cacheFile = support / "last-scan.json";
    test::FolderTrash folderTrash{support.path() / "Trash"};
    ManualMainQueue queue;

    std::unique_ptr<Scanner> scanned(Trash& trash) {
        ScannerSettings settings;
        settings.cacheFile = cacheFile;
        settings.trash = &trash;
        auto scanner = std::make_unique<Scanner>(queue, std::move(settings));
        scanner->startScan({tree.path().string()});
        while (scanner->scanning()) queue.runNextWhenPosted();
        return scanner;
    }
    std::vector<BinaryHit> hitsOnDisk() const {
        const auto saved = decodeScanFile(*readWholeFile(cacheFile));
        return saved ? saved->hits : std::vector<BinaryHit>{};
    }
};

// Given a run that moves one row and fails on the other, the moved row's hits leave the rows and
// the cache in one rebuild, one publication and one save; the row that stayed keeps its hits.
TEST_F(ScannerTrashRun, GivenOneFailedMoveItsRowStaysAndTheRestGoesAtOnce) {
    const std::string moved = tree / "Moved.app";
    const std::string stays = tree / "Stays.app";
    tree.write("Moved.app/Contents/MacOS/m", thinMachO(x86_64));
    tree.write("Stays.app/Contents/MacOS/s", thinMachO(x86_64));
    tree.write("Moved.app/Contents/Library/helper", thinMachO(x86_64));
    auto scanner = scanned(folderTrash);
    ASSERT_EQ(scanner->groups().size(), 2u);
    scanner->waitUntilSaved();
    std::filesystem::rename(stays, tree / "Elsewhere.app");  // its move will fail
    int groupPublications = 0;
    int hitPublications = 0;
    scanner->addObserver([&](ScannerField field) {
        groupPublications += field == ScannerField::groups;
        hitPublications += field == ScannerField::allHits;
    });

    EXPECT_EQ(test::trashRootsAndWait(*scanner, queue, {moved, stays}),
              std::optional<std::string>("No such file or directory"));

    EXPECT_EQ(groupPublications, 1);
    EXPECT_EQ(hitPublications, 1);
    ASSERT_EQ(scanner->groups().size(), 1u);
    EXPECT_EQ(scanner->groups()[0].root, stays);
    EXPECT_FALSE(anyUnder(scanner->allHits(), moved));
    scanner->waitUntilSaved();
    EXPECT_EQ(hitsOnDisk(), scanner->allHits());
}

// Given the window closing while a removal's moves are still under way, the Scanner waits for
// them: what they moved is not in the saved cache, and their late result reaches nobody.
TEST_F(ScannerTrashRun, GivenTheScannerGoneBeforeTheMovesEndWhatMovedIsNotSaved) {
    const std::string moved = tree / "Moved.app";
    tree.write("Moved.app/Contents/MacOS/m", thinMachO(x86_64));
    const std::string kept = tree.write("bin/tool", thinMachO(x86_64));
    SlowTrash slowTrash(folderTrash);
    auto scanner = scanned(slowTrash);
    bool told = false;
    scanner->trashInBackground(
        [moved](Trash& trash) {
            return trash.moveToTrash(moved) ? std::vector<std::string>{}
                                            : std::vector<std::string>{moved};
        },
        [&told] { told = true; });
    scanner.reset();

    EXPECT_TRUE(std::filesystem::exists(folderTrash.folder() / "Moved.app"));
    ASSERT_EQ(hitsOnDisk().size(), 1u);
    EXPECT_EQ(hitsOnDisk()[0].path, kept);
    queue.drain();
    EXPECT_FALSE(told);
}

// Given no thread for the moves, they are made at once on the calling thread, and their result
// still comes through the main queue.
TEST_F(ScannerTrashRun, GivenNoThreadForTheMovesTheyAreMadeAtOnce) {
    test::FailingThreads noThreads(0);
    ScannerSettings settings;
    settings.trash = &folderTrash;
    settings.startThread = noThreads.starter();
    Scanner scanner(queue, std::move(settings));
    const std::string file = tree.write("loose", "x");
    bool told = false;
    scanner.trashInBackground(
        [file](Trash& trash) {
            return trash.moveToTrash(file) ? std::vector<std::string>{}
                                           : std::vector<std::string>{file};
        },
        [&told] { told = true; });

    EXPECT_TRUE(std::filesystem::exists(folderTrash.folder() / "loose"));
    EXPECT_FALSE(told);
    EXPECT_EQ(queue.drain(), 1);
    EXPECT_TRUE(told);
}

// Given a Scanner made without a Trash, a move fails with the reason, and the file, its hit and
// its row stay as they were.
TEST_F(ScannerTrashRun, GivenNoTrashEveryMoveFailsAndSaysWhy) {
    const std::string tool = tree.write("bin/tool", thinMachO(x86_64));
    Scanner scanner(queue, ScannerSettings{});
    scanner.startScan({tree.path().string()});
    while (scanner.scanning()) queue.runNextWhenPosted();
    ASSERT_EQ(scanner.groups().size(), 1u);

    EXPECT_EQ(test::trashPathAndWait(scanner, queue, tool), std::string(trashUnavailable));
    EXPECT_TRUE(std::filesystem::exists(tool));
    EXPECT_EQ(scanner.allHits().size(), 1u);
    EXPECT_EQ(scanner.groups().size(), 1u);
}

}  // namespace
}  // namespace morvane
