#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/WholeFile.hpp"
#include "scan/ScanFile.hpp"
#include "scan/Scanner.hpp"
#include "scan/SignatureLookup.hpp"
#include "support/DatedCacheText.hpp"
#include "support/FailingThreads.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::ManualMainQueue;
using test::TempDir;
using test::thinMachO;
using F = ScannerField;

constexpr std::uint32_t x86_64 = 0x01000007;
constexpr std::uint32_t arm64 = 0x0100000C;

void runUntilIdle(ManualMainQueue& queue, const Scanner& scanner) {
    while (scanner.scanning()) queue.runNextWhenPosted();
}

// Scans `root` to the end: the walk, the signature lookups, the rows, and the save on disk.
void scanUntilSaved(ManualMainQueue& queue, Scanner& scanner, const std::string& root) {
    scanner.startScan({root});
    while (scanner.scanning() || scanner.lookingUpSignatures() || scanner.preparing())
        queue.runNextWhenPosted();
    scanner.waitUntilSaved();
}

void fillTree(const TempDir& dir, int files, std::uint32_t cpu = x86_64) {
    for (int i = 0; i < files; ++i) dir.write("t/f" + std::to_string(i), thinMachO(cpu));
}

class ScannerTest : public ::testing::Test {
  protected:
    ManualMainQueue queue;
    TempDir support;
    std::string cacheFile = support / "Morvane/last-scan.json";

    std::unique_ptr<Scanner> makeScanner(bool withCache = true) {
        ScannerSettings settings;
        if (withCache) settings.cacheFile = cacheFile;
        return std::make_unique<Scanner>(queue, std::move(settings));
    }
};

// Given a scan of 4500 Mach-O files, an observer should see the start, progress and batches in
// posting order, the closing batch and the finishing publication.
TEST_F(ScannerTest, PublishesAScanInOrder) {
    TempDir tree;
    fillTree(tree, 4500);
    auto scanner = makeScanner();
    std::vector<F> fields;
    std::vector<std::size_t> hitsAtGroups;
    scanner->addObserver([&](F field) {
        fields.push_back(field);
        if (field == F::groups) hitsAtGroups.push_back(scanner->allHits().size());
    });
    scanner->startScan({tree.path().string()});
    runUntilIdle(queue, *scanner);

    const std::vector<F> start = {F::scanning,  F::scannedCount, F::currentPath,
                                  F::lastRoots, F::allHits,      F::groups};
    const std::vector<F> progress = {F::currentPath, F::scannedCount};
    const std::vector<F> batch = {F::allHits, F::scannedCount, F::groups};
    const std::vector<F> finish = {F::allHits, F::groups, F::scanning, F::currentPath,
                                   F::lastScanDate};
    std::vector<F> expected = start;
    for (const auto* part :
         {&progress, &progress, &batch, &progress, &progress, &batch, &batch, &finish})
        expected.insert(expected.end(), part->begin(), part->end());
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(hitsAtGroups, (std::vector<std::size_t>{0, 2000, 4000, 4500, 4500}));
    EXPECT_EQ(scanner->scannedCount(), 4500);
    EXPECT_EQ(scanner->currentPath(), "");
    EXPECT_TRUE(scanner->lastScanDate());
    ASSERT_EQ(scanner->groups().size(), 4500u);
}

TEST_F(ScannerTest, SecondStartWhileScanningIsIgnored) {
    TempDir tree;
    fillTree(tree, 10);
    auto scanner = makeScanner(false);
    scanner->startScan({tree.path().string()});
    scanner->startScan({"/elsewhere"});
    EXPECT_EQ(scanner->lastRoots(), std::vector<std::string>{tree.path().string()});
    runUntilIdle(queue, *scanner);
    EXPECT_EQ(scanner->allHits().size(), 10u);
}

// Given a stop, `scanning` clears at once and the cache is written; the task's closing
// publications then make the partial results current and save them again.
TEST_F(ScannerTest, StopClearsScanningAtOnceSavesAndKeepsThePartialResults) {
    TempDir tree;
    fillTree(tree, 3000);
    auto scanner = makeScanner();
    scanner->startScan({tree.path().string()});
    scanner->stopScan();
    EXPECT_FALSE(scanner->scanning());
    scanner->waitUntilSaved();
    EXPECT_TRUE(readWholeFile(cacheFile));
    bool finished = false;
    scanner->addObserver([&](F field) { finished = finished || field == F::lastScanDate; });
    while (!finished) queue.runNextWhenPosted();
    EXPECT_FALSE(scanner->scanning());
    EXPECT_LE(scanner->allHits().size(), 3000u);
    scanner->waitUntilSaved();
    const auto saved = decodeScanFile(*readWholeFile(cacheFile));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->hits, scanner->allHits());
}

// Given a scan stopped and another started before the first one's closing posts ran, those late
// posts must not overwrite the new scan's results.
TEST_F(ScannerTest, LatePublicationsOfAStoppedScanAreDropped) {
    TempDir first;
    TempDir second;
    fillTree(first, 3000);
    const auto only = second.write("only", thinMachO(x86_64));
    auto scanner = makeScanner(false);
    scanner->startScan({first.path().string()});
    scanner->stopScan();
    scanner->startScan({second.path().string()});
    runUntilIdle(queue, *scanner);
    queue.drain();
    ASSERT_EQ(scanner->allHits().size(), 1u);
    EXPECT_EQ(scanner->allHits()[0].path, only);
}

TEST_F(ScannerTest, DestroyingTheScannerDuringAScanIsSafe) {
    TempDir tree;
    fillTree(tree, 3000);
    auto scanner = makeScanner(false);
    scanner->startScan({tree.path().string()});
    scanner.reset();
    queue.drain();
}

TEST_F(ScannerTest, IntelOnlySwitchRegroupsFromAllHits) {
    TempDir tree;
    tree.write("Uni.app/Contents/MacOS/Uni", thinMachO(arm64));
    tree.write("Old.app/Contents/MacOS/Old", thinMachO(x86_64));
    auto scanner = makeScanner(false);
    scanner->startScan({tree.path().string()});
    runUntilIdle(queue, *scanner);
    EXPECT_EQ(scanner->groups().size(), 1u);
    std::vector<F> fields;
    scanner->addObserver([&](F field) { fields.push_back(field); });
    scanner->setIntelOnly(false);
    EXPECT_EQ(scanner->groups().size(), 2u);
    EXPECT_EQ(fields, (std::vector<F>{F::intelOnly, F::groups}));
}

// Given a second scan of an unchanged tree, the hits come from the previous results: shown here
// by previous names that differ from the files' real headers.
TEST_F(ScannerTest, RescanReusesThePreviousHits) {
    TempDir tree;
    const auto path = tree.write("tool", thinMachO(x86_64));
    auto scanner = makeScanner();
    scanner->startScan({tree.path().string()});
    runUntilIdle(queue, *scanner);
    scanner->waitUntilSaved();
    auto file = decodeScanFile(*readWholeFile(cacheFile));
    ASSERT_TRUE(file);
    file->hits[0].archs = {"ppc"};
    ASSERT_TRUE(writeFileAtomically(cacheFile, encodeScanFile(*file)));

    auto reloaded = makeScanner();
    EXPECT_EQ(reloaded->allHits()[0].archs, ArchNames{"ppc"});
    reloaded->startScan({tree.path().string()});
    runUntilIdle(queue, *reloaded);
    ASSERT_EQ(reloaded->allHits().size(), 1u);
    EXPECT_EQ(reloaded->allHits()[0].archs, ArchNames{"ppc"});
}

TEST_F(ScannerTest, LoadsOnlyCacheFilesOfVersionThreeOrLater) {
    const std::string hits =
        R"("date":1000,"roots":["/usr/local"],"hits":[{"path":"/usr/local/bin/tool",)"
        R"("archs":["x86_64"],"size":5,"mtime":2.5}])";
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"{\"version\":3," + hits + "}", 1},
        {"{\"version\":4," + hits + "}", 1},
        {"{\"version\":2," + hits + "}", 0},
        {"{" + hits + "}", 0},
        {"{\"version\":3,\"date\":\"yesterday\"," + hits.substr(12) + "}", 0},
        {"not json", 0},
    };
    for (const auto& [text, expectedHits] : cases) {
        support.write("Morvane/last-scan.json", text);
        auto scanner = makeScanner();
        EXPECT_EQ(scanner->allHits().size(), expectedHits) << text;
        EXPECT_EQ(scanner->groups().size(), expectedHits) << text;
    }
    support.write("Morvane/last-scan.json", "{\"version\":3," + hits + "}");
    auto scanner = makeScanner();
    EXPECT_EQ(scanner->allHits()[0].ctime, 2.5);
    EXPECT_EQ(scanner->lastRoots(), std::vector<std::string>{"/usr/local"});
    EXPECT_EQ(scanner->lastScanDate(), 1000);
    EXPECT_TRUE(scanner->signatures().empty());
}

TEST_F(ScannerTest, AScannerCreatedWithTheSwitchOffLoadsEveryHitIntoItsRows) {
    support.write("Morvane/last-scan.json",
                  R"({"version":3,"date":1,"roots":[],"hits":[{"path":"/usr/local/bin/new",)"
                  R"("archs":["arm64"],"size":5,"mtime":2},{"path":"/usr/local/bin/old",)"
                  R"("archs":["x86_64"],"size":5,"mtime":2}]})");
    ScannerSettings settings;
    settings.cacheFile = cacheFile;
    settings.intelOnly = false;
    Scanner scanner(queue, std::move(settings));
    EXPECT_FALSE(scanner.intelOnly());
    EXPECT_EQ(scanner.groups().size(), 2u);
}

TEST_F(ScannerTest, AnAppleSignatureFromTheCacheMakesTheFixApple) {
    support.write("Morvane/last-scan.json",
                  R"({"version":3,"date":1,"roots":[],"hits":[{"path":"/usr/bin/old",)"
                  R"("archs":["x86_64"],"size":5,"mtime":2,"ctime":1}],)"
                  R"("signatures":{"/usr/bin/old":{"isApple":true,"vendor":"Apple"}}})");
    auto scanner = makeScanner();
    ASSERT_EQ(scanner->groups().size(), 1u);
    EXPECT_EQ(scanner->groups()[0].fix, Fix::apple);
    EXPECT_TRUE(scanner->isAppleSigned("/usr/bin/old"));
    EXPECT_FALSE(scanner->isAppleSigned("/usr/bin/other"));
}

TEST_F(ScannerTest, SaveWithoutAScanDateWritesTheTimeOfSaving) {
    auto scanner = makeScanner();
    scanner->stopScan();
    scanner->waitUntilSaved();
    const auto file = decodeScanFile(*readWholeFile(cacheFile));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->version, 3);
    const double now = static_cast<double>(std::time(nullptr)) - 978307200.0;
    EXPECT_NEAR(file->date, now, 60);
}

}  // namespace
}  // namespace morvane

#include "support/FolderTrash.hpp"
#include "support/TrashAndWait.hpp"

namespace morvane {
namespace {

// Given rows moved to the Trash, their hits leave allHits and the rows, and the cache is saved;
// a row that also has an arm64 build is never moved, and a failed move changes nothing.
TEST_F(ScannerTest, TrashOperationsDropWhatMovedAndKeepTheRest) {
    TempDir tree;
    const auto oldApp = tree.write("Old.app/Contents/MacOS/Old", thinMachO(x86_64));
    tree.write("Uni.app/Contents/MacOS/Uni", thinMachO(arm64));
    tree.write("Uni.app/Contents/MacOS/legacy", thinMachO(x86_64));
    const auto tool = tree.write("bin/tool", thinMachO(x86_64));
    TempDir trashFolder;
    test::FolderTrash trash(trashFolder.path() / "Trash");
    ScannerSettings settings;
    settings.cacheFile = cacheFile;
    settings.trash = &trash;
    Scanner scanner(queue, std::move(settings));
    scanner.startScan({tree.path().string()});
    runUntilIdle(queue, scanner);
    ASSERT_EQ(scanner.groups().size(), 3u);

    const std::string oldRoot = tree / "Old.app";
    const std::string uniRoot = tree / "Uni.app";
    EXPECT_EQ(test::trashRootsAndWait(scanner, queue, {oldRoot, uniRoot}), std::nullopt);
    EXPECT_EQ(trash.requests(), std::vector<std::string>{oldRoot});
    EXPECT_FALSE(std::filesystem::exists(oldApp));
    EXPECT_TRUE(std::filesystem::exists(uniRoot));
    EXPECT_EQ(scanner.allHits().size(), 3u);
    EXPECT_EQ(scanner.groups().size(), 2u);
    scanner.waitUntilSaved();
    EXPECT_EQ(decodeScanFile(*readWholeFile(cacheFile))->hits, scanner.allHits());

    EXPECT_TRUE(test::trashPathAndWait(scanner, queue, tree / "no-such-file"));
    EXPECT_EQ(scanner.allHits().size(), 3u);
    EXPECT_EQ(test::trashPathAndWait(scanner, queue, tool), std::nullopt);
    EXPECT_EQ(scanner.allHits().size(), 2u);
    EXPECT_EQ(scanner.groups().size(), 1u);
}

}  // namespace
}  // namespace morvane

#include <atomic>
#include <mutex>
#include <set>

namespace morvane {
namespace {

// Given a finished scan, the rows without a signature are looked up in the background; an Apple
// answer turns the row's fix to apple, the cache keeps the map, and a root already known is never
// looked up again, not after a reload and not after another scan.
TEST_F(ScannerTest, LooksUpMissingSignaturesAfterAScanAndAfterLoading) {
    TempDir tree;
    tree.write("Old.app/Contents/MacOS/Old", thinMachO(x86_64));
    tree.write("bin/tool", thinMachO(x86_64));
    const std::string appleRoot = tree / "bin/tool";
    auto looked = std::make_shared<std::multiset<std::string>>();
    auto mutex = std::make_shared<std::mutex>();
    ScannerSettings settings;
    settings.cacheFile = cacheFile;
    settings.signInfoLookup = [=](const std::string& root) {
        std::lock_guard lock(*mutex);
        looked->insert(root);
        return root == appleRoot ? SignInfo{true, "Apple"} : SignInfo{false, "Vendor"};
    };
    const auto allSigned = [](const Scanner& s) { return s.signatures().size() == 2; };

    auto scanner = std::make_unique<Scanner>(queue, settings);
    scanner->startScan({tree.path().string()});
    while (scanner->scanning() || !allSigned(*scanner)) queue.runNextWhenPosted();
    EXPECT_TRUE(scanner->isAppleSigned(appleRoot));
    for (const auto& group : scanner->groups())
        EXPECT_EQ(group.fix, group.root == appleRoot ? Fix::apple : Fix::manual) << group.root;
    scanner->waitUntilSaved();
    EXPECT_EQ(decodeScanFile(*readWholeFile(cacheFile))->signatures.size(), 2u);

    scanner->startScan({tree.path().string()});
    runUntilIdle(queue, *scanner);
    scanner.reset();
    auto reloaded = std::make_unique<Scanner>(queue, settings);
    EXPECT_EQ(reloaded->signatures().size(), 2u);
    queue.drain();
    std::lock_guard lock(*mutex);
    EXPECT_EQ(looked->size(), 2u) << "a known root was looked up again";
}

// What a run that waits for everything ends with: its hits, rows, signatures, the roots it
// looked up and the saved file but for its date.
struct SettledRun {
    HitList hits;
    std::vector<BundleGroup> groups;
    SignatureMap signatures;
    std::multiset<std::string> looked;
    std::optional<ScanFile> saved;
    bool publishedACachedHit = false;
};

// Given a cache with a changed entry (its names differ from the file's header, so reuse shows)
// and a hit of a folder that is gone and has no signature, a Scanner whose cache only seeds its
// first scan should end exactly as one that loads the cache and then scans, including the
// lookup of the gone row's signature, without ever publishing the cached hits as results.
TEST_F(ScannerTest, ACacheThatOnlySeedsTheFirstScanEndsAsALoadedCacheWould) {
    TempDir tree;
    tree.write("Old.app/Contents/MacOS/Old", thinMachO(x86_64));
    const std::string tool = tree.write("bin/tool", thinMachO(x86_64));
    const std::string gone = "/nonexistent-folder/Gone.app/Contents/MacOS/Gone";
    const auto lookup = [](const std::string& root) { return SignInfo{false, "Vendor " + root}; };
    {
        ScannerSettings settings;
        settings.cacheFile = cacheFile;
        settings.signInfoLookup = lookup;
        Scanner first(queue, settings);
        scanUntilSaved(queue, first, tree.path().string());
    }
    auto cache = decodeScanFile(*readWholeFile(cacheFile));
    ASSERT_TRUE(cache);
    ASSERT_EQ(cache->signatures.size(), 2u);
    for (auto& hit : cache->hits)
        if (hit.path == tool) hit.archs = {"ppc"};
    cache->hits.push_back({gone, {"x86_64"}, 1, 1, 1});
    const std::string cacheText = encodeScanFile(*cache);

    const auto settle = [&](bool seedsOnly) {
        SettledRun run;
        auto looked = std::make_shared<std::multiset<std::string>>();
        auto mutex = std::make_shared<std::mutex>();
        TempDir data;
        ScannerSettings settings;
        settings.cacheFile = data / "Morvane/last-scan.json";
        std::filesystem::create_directories(data / "Morvane");
        EXPECT_TRUE(writeFileAtomically(*settings.cacheFile, cacheText));
        settings.signInfoLookup = [=](const std::string& root) {
            std::lock_guard lock(*mutex);
            looked->insert(root);
            return lookup(root);
        };
        settings.cacheSeedsFirstScan = seedsOnly;
        settings.backgroundLoadBytes = 0;  // decoded in the background, as large caches are
        Scanner scanner(queue, settings);
        scanner.addObserver([&](F field) {
            if (field != F::allHits) return;
            for (const auto& hit : scanner.allHits())
                if (hit.path == gone) run.publishedACachedHit = true;
        });
        scanUntilSaved(queue, scanner, tree.path().string());
        run.hits = scanner.allHits();
        run.groups = scanner.groups();
        run.signatures = scanner.signatures();
        run.saved = decodeScanFile(*readWholeFile(*settings.cacheFile));
        if (run.saved) run.saved->date = 0;
        std::lock_guard lock(*mutex);
        run.looked = *looked;
        return run;
    };
    const SettledRun loaded = settle(false);
    const SettledRun seeded = settle(true);
    EXPECT_TRUE(loaded.publishedACachedHit);
    EXPECT_FALSE(seeded.publishedACachedHit);
    EXPECT_EQ(seeded.hits, loaded.hits);
    EXPECT_EQ(seeded.groups, loaded.groups);
    EXPECT_EQ(seeded.signatures, loaded.signatures);
    EXPECT_EQ(seeded.looked, (std::multiset<std::string>{"/nonexistent-folder/Gone.app"}));
    EXPECT_EQ(seeded.looked, loaded.looked);
    ASSERT_TRUE(seeded.saved);
    ASSERT_TRUE(loaded.saved);
    EXPECT_EQ(encodeScanFile(*seeded.saved), encodeScanFile(*loaded.saved));
    for (const auto& hit : seeded.hits)
        if (hit.path == tool) {
            EXPECT_EQ(hit.archs, ArchNames{"ppc"});
        }
}

// Given a cache whose signatures are damaged while its hits are intact, a first scan it seeds
// reuses those hits (a changed entry's names show it), since their text is read apart from the
// signatures, yet takes none of its signatures: every row is looked up and the save is whole.
TEST_F(ScannerTest, ACacheWithDamagedSignaturesSeedsOnlyTheReuseOfItsHits) {
    TempDir tree;
    const std::string tool = tree.write("bin/tool", thinMachO(x86_64));
    tree.write("Old.app/Contents/MacOS/Old", thinMachO(x86_64));
    const auto lookup = [](const std::string&) { return SignInfo{false, "Vendor"}; };
    {
        ScannerSettings settings;
        settings.cacheFile = cacheFile;
        settings.signInfoLookup = lookup;
        Scanner first(queue, settings);
        scanUntilSaved(queue, first, tree.path().string());
    }
    auto cache = decodeScanFile(*readWholeFile(cacheFile));
    ASSERT_TRUE(cache);
    for (auto& hit : cache->hits)
        if (hit.path == tool) hit.archs = {"ppc"};
    std::string text = encodeScanFile(*cache);
    const auto vendor = text.find("\"vendor\":\"Vendor\"");
    ASSERT_NE(vendor, std::string::npos);
    text.replace(vendor, std::string_view("\"vendor\":\"Vendor\"").size(), "\"vendor\":5");
    ASSERT_FALSE(decodeScanFile(text)) << "the cache as a whole is refused";
    ASSERT_TRUE(writeFileAtomically(cacheFile, text));

    std::atomic<int> looked{0};
    ScannerSettings settings;
    settings.cacheFile = cacheFile;
    settings.signInfoLookup = [&](const std::string& root) {
        ++looked;
        return lookup(root);
    };
    settings.cacheSeedsFirstScan = true;
    Scanner scanner(queue, settings);
    scanUntilSaved(queue, scanner, tree.path().string());
    ASSERT_EQ(scanner.allHits().size(), 2u);
    for (const auto& hit : scanner.allHits())
        if (hit.path == tool) {
            EXPECT_EQ(hit.archs, ArchNames{"ppc"});
        }
    EXPECT_EQ(looked.load(), 2);
    const auto saved = decodeScanFile(*readWholeFile(cacheFile));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->signatures.size(), 2u);
}

// Given a cache of the tree whose text is not what encoding its state gives (a key of no
// meaning), a rescan it seeds should save that very text with the new date when it finds what
// the cache holds, and otherwise what it found as encoding gives it: written ahead, date apart,
// for other roots, which the scan knows from its start.
TEST_F(ScannerTest, AnUnchangedSeededRescanSavesTheCachesOwnTextWithTheNewDate) {
    const struct {
        const char* name;
        bool addsAFile;
        bool addsARoot;
    } cases[] = {
        {"unchanged", false, false}, {"aFileMore", true, false}, {"aRootMore", false, true}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        TempDir tree, other;
        fillTree(tree, 3);
        auto first = makeScanner();
        first->startScan({tree.path().string()});
        runUntilIdle(queue, *first);
        first->waitUntilSaved();
        first.reset();
        std::string text = *readWholeFile(cacheFile);
        text.insert(text.size() - 1, ",\"note\":\"kept\"");
        ASSERT_TRUE(writeFileAtomically(cacheFile, text));
        if (entry.addsAFile) tree.write("t/new", thinMachO(arm64));

        ScannerSettings settings;
        settings.cacheFile = cacheFile;
        settings.cacheSeedsFirstScan = true;
        Scanner rescan(queue, settings);
        std::vector<std::string> roots{tree.path().string()};
        if (entry.addsARoot) roots.push_back(other.path().string());
        rescan.startScan(roots);
        while (!rescan.lastScanDate()) queue.runNextWhenPosted();  // the seed
        rescan.waitUntilSaved();  // so that the closing save finds the state written ahead
        while (rescan.scanning() || rescan.preparing()) queue.runNextWhenPosted();
        rescan.waitUntilSaved();
        ASSERT_TRUE(rescan.lastScanDate());
        const auto saved = readWholeFile(cacheFile);
        ASSERT_TRUE(saved);
        const auto state = decodeScanFile(*saved);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->date, *rescan.lastScanDate());
        EXPECT_EQ(state->roots, roots);
        EXPECT_EQ(state->hits.size(), entry.addsAFile ? 4u : 3u);
        const std::string encoded = encodeScanFile(*state);
        if (entry.addsAFile) {
            EXPECT_EQ(*saved, encoded) << "the state written ahead was not the one saved";
        } else {
            EXPECT_EQ(*saved, test::withDate(entry.addsARoot ? encoded : text, state->date));
        }
    }
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// Given 80 rows (a multiple of the publication interval), the run is still under way after the
// map covers every row, until its closing publication has regrouped and saved. The lookups wait
// for the first publication to be merged, so that the second is not kept for the closing one.
TEST_F(ScannerTest, ALookupRunEndsOnlyWithItsClosingPublication) {
    TempDir tree;
    for (int i = 0; i < 80; ++i) tree.write("d" + std::to_string(i) + "/tool", thinMachO(x86_64));
    std::atomic<int> lookups = 0;
    std::atomic<bool> firstMerged = false;
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    ScannerSettings settings;
    settings.cacheFile = cacheFile;
    settings.signInfoLookup = [&](const std::string&) {
        if (++lookups > static_cast<int>(signaturePublicationInterval))
            while (!firstMerged && std::chrono::steady_clock::now() < giveUpAt)
                std::this_thread::yield();
        return SignInfo{false, "Vendor"};
    };
    Scanner scanner(queue, settings);
    scanner.startScan({tree.path().string()});
    runUntilIdle(queue, scanner);
    EXPECT_TRUE(scanner.lookingUpSignatures());
    bool coveredBeforeTheEnd = false;
    while (scanner.lookingUpSignatures()) {
        queue.runNextWhenPosted();
        if (scanner.signatures().size() >= signaturePublicationInterval) firstMerged = true;
        coveredBeforeTheEnd = coveredBeforeTheEnd ||
                              (scanner.signatures().size() == 80 && scanner.lookingUpSignatures());
    }
    EXPECT_TRUE(coveredBeforeTheEnd);
    scanner.waitUntilSaved();
    EXPECT_EQ(decodeScanFile(*readWholeFile(cacheFile))->signatures.size(), 80u);
}

// Given lookups that arrive while a save still holds the signatures, whether the copy they need
// is made on the main thread or on the lane, every lookup should be merged in order, the Apple
// signature should reach its row and the run should end only after all of them.
TEST_F(ScannerTest, LookupsMergedIntoSharedSignaturesAreKeptWhereverTheCopyIsMade) {
    TempDir tree;
    for (int i = 0; i < 200; ++i) tree.write("d" + std::to_string(i) + "/tool", thinMachO(x86_64));
    const std::string appleRoot = tree / "d7/tool";
    for (const std::size_t copyOnLaneFrom : {std::size_t{20'000}, std::size_t{0}}) {
        std::filesystem::remove_all(support.path() / "Morvane");
        ScannerSettings settings;
        settings.cacheFile = cacheFile;
        settings.backgroundCopySignatures = copyOnLaneFrom;
        settings.signInfoLookup = [&](const std::string& root) {
            return SignInfo{root == appleRoot, root == appleRoot ? "Apple" : "Vendor"};
        };
        Scanner scanner(queue, settings);
        scanner.startScan({tree.path().string()});
        runUntilIdle(queue, scanner);
        while (scanner.lookingUpSignatures()) queue.runNextWhenPosted();

        EXPECT_EQ(scanner.signatures().size(), 200u) << copyOnLaneFrom;
        EXPECT_TRUE(scanner.isAppleSigned(appleRoot)) << copyOnLaneFrom;
        for (const auto& group : scanner.groups())
            EXPECT_EQ(group.fix, group.root == appleRoot ? Fix::apple : Fix::manual)
                << group.root << " " << copyOnLaneFrom;
        scanner.waitUntilSaved();
        EXPECT_EQ(decodeScanFile(*readWholeFile(cacheFile))->signatures.size(), 200u)
            << copyOnLaneFrom;
        queue.drain();
    }
}

}  // namespace
}  // namespace morvane

#include "support/WatchedThreads.hpp"

namespace morvane {
namespace {

// Given files the walk found before they were moved to the Trash, the batch that brings them
// after the move must not bring them back as a row.
TEST_F(ScannerTest, HitsTrashedDuringAScanDoNotComeBack) {
    TempDir tree;
    tree.write("Foo.app/Contents/MacOS/Foo", thinMachO(x86_64));
    tree.write("Foo.app/Contents/MacOS/helper", thinMachO(x86_64));
    const auto other = tree.write("bin/other", thinMachO(x86_64));
    TempDir trashFolder;
    test::FolderTrash trash(trashFolder.path() / "Trash");
    test::WatchedThreads threads;
    ScannerSettings settings;
    settings.trash = &trash;
    settings.startThread = threads.starter();
    Scanner scanner(queue, std::move(settings));
    scanner.startScan({tree.path().string()});
    // The walk has found every file and ended; what it posted runs after the move's result.
    threads.waitUntilAllEnded();
    auto walkPosts = queue.takePending();
    EXPECT_EQ(test::trashPathAndWait(scanner, queue, tree / "Foo.app"), std::nullopt);
    ASSERT_TRUE(scanner.scanning());
    queue.repost(std::move(walkPosts));
    runUntilIdle(queue, scanner);
    ASSERT_EQ(scanner.allHits().size(), 1u);
    EXPECT_EQ(scanner.allHits()[0].path, other);
    ASSERT_EQ(scanner.groups().size(), 1u);
}

struct ThreadFailureCase {
    const char* given;
    int threadsThatStart;
    unsigned signatureThreads;
    std::string_view message;
    std::size_t rows;  // after the run
};

// Given a scan or a lookup whose own thread cannot start, the Scanner should end it at once with
// its usual closing publications and say why, never abort.
TEST_F(ScannerTest, GivenNoThreadForAScanOrALookupWeShouldEndItAtOnceAndSayWhy) {
    const ThreadFailureCase cases[] = {
        {"no thread for the scan", 0, 1, scanThreadFailure, 0},
        {"no thread for the lookup", 1, 1, lookupThreadFailure, 3},
        {"no thread for the parallel lookup", 1, 4, lookupThreadFailure, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        TempDir tree;
        fillTree(tree, 3);
        test::FailingThreads threads(c.threadsThatStart);
        std::vector<std::string> reported;
        const TempDir caseSupport;
        const std::string caseCache = caseSupport / "last-scan.json";
        ScannerSettings settings;
        settings.cacheFile = caseCache;
        settings.walkThreads = 1;
        settings.signatureThreads = c.signatureThreads;
        settings.signInfoLookup = [](const std::string&) { return SignInfo{false, "unsigned"}; };
        settings.startThread = threads.starter();
        settings.reportProblem = [&](const std::string& message) { reported.push_back(message); };
        Scanner scanner(queue, std::move(settings));
        scanner.startScan({tree.path().string()});
        while (scanner.scanning() || scanner.lookingUpSignatures()) queue.runNextWhenPosted();
        queue.drain();
        EXPECT_EQ(reported, std::vector<std::string>{std::string(c.message)});
        EXPECT_GT(threads.asked, c.threadsThatStart) << "the starter was asked";
        EXPECT_EQ(scanner.groups().size(), c.rows);
        EXPECT_TRUE(scanner.signatures().empty());
        EXPECT_TRUE(scanner.lastScanDate()) << "the finishing publication ran";
        scanner.waitUntilSaved();
        EXPECT_TRUE(readWholeFile(caseCache)) << "and saved the cache";
    }
}

}  // namespace
}  // namespace morvane
