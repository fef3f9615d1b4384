// The Scanner's work off the main thread: saves written by the background writer, the cache
// decoded and the rows rebuilt on the background lane, each handed over in the order asked for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <numeric>
#include <set>

#include "platform/WholeFile.hpp"
#include "scan/ScanFile.hpp"
#include "scan/Scanner.hpp"
#include "support/FailingThreads.hpp"
#include "support/FolderTrash.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/TempDir.hpp"
#include "support/TrashAndWait.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::ManualMainQueue;
using test::TempDir;
using test::thinMachO;
using F = ScannerField;

constexpr std::uint32_t x86_64 = 0x01000007;
constexpr std::uint32_t arm64 = 0x0100000C;
// Enough hits that encoding and writing them takes a while, so later requests meet the save
// still under way.
constexpr int largeHitCount = 40'000;

std::vector<BinaryHit> hitsOnDisk(const std::string& cacheFile) {
    const auto text = readWholeFile(cacheFile);
    if (!text) return {};
    auto file = decodeScanFile(*text);
    return file ? file->hits : std::vector<BinaryHit>{};
}

bool holdsPath(const std::vector<BinaryHit>& hits, const std::string& path) {
    return std::any_of(hits.begin(), hits.end(),
                       [&](const BinaryHit& hit) { return hit.path == path; });
}

void runUntilSettled(ManualMainQueue& queue, const Scanner& scanner) {
    while (scanner.scanning() || scanner.preparing() || scanner.lookingUpSignatures())
        queue.runNextWhenPosted();
}

class ScannerBackgroundTest : public ::testing::Test {
  protected:
    ManualMainQueue queue;
    TempDir tree;
    TempDir support;
    std::string cacheFile = support.makeDir("Morvane") + "/last-scan.json";
    test::FolderTrash trash{support.path() / "Trash"};

    // Every piece of work goes to the background, however small.
    std::unique_ptr<Scanner> makeScanner(BackgroundLane* closingLane = nullptr) {
        ScannerSettings settings;
        settings.closingLane = closingLane;
        settings.cacheFile = cacheFile;
        settings.trash = &trash;
        settings.backgroundLoadBytes = 0;
        settings.backgroundRegroupHits = 0;
        auto scanner = std::make_unique<Scanner>(queue, std::move(settings));
        runUntilSettled(queue, *scanner);
        return scanner;
    }

    // A cache of many hits of files that do not exist, and two real ones in the tree.
    void writeLargeCache() {
        ScanFile file;
        file.version = currentCacheVersion;
        file.date = 700000000;
        file.roots = {tree.path().string()};
        for (int i = 0; i < largeHitCount; ++i)
            file.hits.push_back(
                BinaryHit{"/nowhere/Tool" + std::to_string(i) + ".app/Contents/MacOS/t",
                          {"x86_64"},
                          4096,
                          1,
                          1});
        for (const char* name : {"a", "b"})
            file.hits.push_back(
                BinaryHit{tree.write(name, thinMachO(x86_64)), {"x86_64"}, 4096, 1, 1});
        ASSERT_TRUE(writeFileAtomically(cacheFile, encodeScanFile(file)));
    }
};

// Given two saves asked in a row, with a removal in between, the file must end with the second's
// state, and that state must be the Scanner's.
TEST_F(ScannerBackgroundTest, TwoSavesInARowLeaveTheSecondsStateOnDisk) {
    writeLargeCache();
    auto scanner = makeScanner();
    ASSERT_EQ(scanner->allHits().size(), largeHitCount + 2u);
    scanner->saveCache();
    ASSERT_EQ(test::trashPathAndWait(*scanner, queue, tree / "a"),
              std::nullopt);  // the second save
    scanner->waitUntilSaved();
    const auto saved = hitsOnDisk(cacheFile);
    EXPECT_EQ(saved, scanner->allHits());
    EXPECT_FALSE(holdsPath(saved, tree / "a"));
    EXPECT_TRUE(holdsPath(saved, tree / "b"));
}

// Given a removal asked while an earlier save is still being written, and then the Scanner
// destroyed at once (the window closing), the removal must be on disk: the pending save is
// finished before the Scanner goes.
TEST_F(ScannerBackgroundTest, QuittingWhileASaveIsPendingFinishesItFirst) {
    writeLargeCache();
    auto scanner = makeScanner();
    scanner->saveCache();
    ASSERT_EQ(test::trashPathAndWait(*scanner, queue, tree / "b"), std::nullopt);
    const auto expected = scanner->allHits();
    scanner.reset();
    EXPECT_EQ(hitsOnDisk(cacheFile), expected);
}

// Given a closing lane busy with an earlier window's leftovers, a Scanner that goes must not wait
// for it, and the lane's end (the program's) must still find the newest state on disk.
TEST_F(ScannerBackgroundTest, AClosingLaneWritesTheLastSaveBeforeItEnds) {
    writeLargeCache();
    auto lane = std::make_unique<BackgroundLane>();
    std::promise<void> release;
    lane->run([busy = release.get_future().share()] { busy.wait(); });
    auto scanner = makeScanner(lane.get());
    scanner->saveCache();
    ASSERT_EQ(test::trashPathAndWait(*scanner, queue, tree / "b"), std::nullopt);
    const auto expected = scanner->allHits();
    scanner.reset();  // returns although the lane is still busy
    release.set_value();
    lane.reset();
    EXPECT_EQ(hitsOnDisk(cacheFile), expected);
}

// The lane runs its jobs in the order given, every one still waiting when it goes, and at once
// where it has no thread.
TEST(BackgroundLane, RunsEveryJobInOrderBeforeItGoes) {
    for (const int threads : {1, 0}) {
        test::FailingThreads starter(threads);
        std::vector<int> ran;
        {
            BackgroundLane lane(starter.starter());
            for (int i = 0; i < 50; ++i) lane.run([&ran, i] { ran.push_back(i); });
            if (threads == 0) {
                EXPECT_EQ(ran.size(), 50u) << "no thread: each job at once";
            }
        }
        std::vector<int> expected(50);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(ran, expected) << threads;
    }
}

// Given the closing save of a scan under way in the background, a removal made meanwhile must be
// in the next save, and a reload must not bring the removed file back.
TEST_F(ScannerBackgroundTest, ARemovalDuringABackgroundSaveIsInTheNextOne) {
    for (int i = 0; i < 3000; ++i)
        tree.write("Foo.app/Contents/MacOS/f" + std::to_string(i), thinMachO(x86_64));
    tree.write("Bar.app/Contents/MacOS/bar", thinMachO(x86_64));
    auto scanner = makeScanner();
    scanner->startScan({tree.path().string()});
    while (scanner->scanning()) queue.runNextWhenPosted();  // the finish asked for a save
    ASSERT_EQ(test::trashRootsAndWait(*scanner, queue, {tree / "Bar.app"}), std::nullopt);
    scanner->waitUntilSaved();
    EXPECT_FALSE(holdsPath(hitsOnDisk(cacheFile), tree / "Bar.app/Contents/MacOS/bar"));

    runUntilSettled(queue, *scanner);
    const auto expected = scanner->allHits();
    scanner.reset();
    auto reloaded = makeScanner();
    EXPECT_EQ(reloaded->allHits(), expected);
    EXPECT_EQ(reloaded->allHits().size(), 3000u);
}

// Given a Scan asked while the start-up load is still being decoded, the scan must wait for it and
// reuse the cached hit of an unchanged file (same size and time) without reading it again.
TEST_F(ScannerBackgroundTest, AScanAskedDuringTheLoadWaitsForIt) {
    const std::string tool = tree.write("tool", thinMachO(x86_64));
    {
        auto first = makeScanner();
        first->startScan({tree.path().string()});
        runUntilSettled(queue, *first);
    }
    // Same size and modification time, other content: only a scan that ignored the cache sees it.
    struct stat before {};
    ASSERT_EQ(::stat(tool.c_str(), &before), 0);
    tree.write("tool", thinMachO(arm64));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, tool.c_str(), times, 0), 0);

    ScannerSettings settings;
    settings.cacheFile = cacheFile;
    settings.backgroundLoadBytes = 0;
    Scanner scanner(queue, std::move(settings));
    ASSERT_TRUE(scanner.preparing());
    std::vector<F> fields;
    scanner.addObserver([&](F field) { fields.push_back(field); });
    scanner.startScan({tree.path().string()});
    EXPECT_FALSE(scanner.scanning());
    runUntilSettled(queue, scanner);

    ASSERT_EQ(scanner.allHits().size(), 1u);
    EXPECT_EQ(scanner.allHits()[0].archs, ArchNames{"x86_64"});
    // The load is published whole before the scan starts.
    const auto loaded = std::find(fields.begin(), fields.end(), F::lastScanDate);
    const auto started = std::find(fields.begin(), fields.end(), F::scanning);
    EXPECT_LT(loaded, started);
}

// Given a save asked while the cache is still loading (Stop pressed at once), the file must not
// lose the state it holds: the save waits for the load and writes the loaded state.
TEST_F(ScannerBackgroundTest, ASaveAskedDuringTheLoadKeepsTheCachedState) {
    writeLargeCache();
    ScannerSettings settings;
    settings.cacheFile = cacheFile;
    settings.backgroundLoadBytes = 0;
    Scanner scanner(queue, std::move(settings));
    ASSERT_TRUE(scanner.preparing());
    scanner.stopScan();
    runUntilSettled(queue, scanner);
    scanner.waitUntilSaved();
    EXPECT_EQ(hitsOnDisk(cacheFile).size(), largeHitCount + 2u);
}

// Given rows rebuilt in the background, asked twice before either lands and with a scan's batches
// arriving meanwhile, the published rows must be those of the newest request with every batch in
// them: the same rows an inline rebuild gives.
TEST_F(ScannerBackgroundTest, RowsRebuiltInTheBackgroundMatchAnInlineRebuild) {
    for (int i = 0; i < 2500; ++i) {
        tree.write("App" + std::to_string(i % 50) + ".app/Contents/MacOS/f" + std::to_string(i),
                   thinMachO(i % 3 == 0 ? arm64 : x86_64));
    }
    const auto rowsOf = [&](std::size_t backgroundFrom) {
        ManualMainQueue ownQueue;
        ScannerSettings settings;
        settings.backgroundRegroupHits = backgroundFrom;
        settings.walkThreads = 1;
        Scanner scanner(ownQueue, std::move(settings));
        scanner.startScan({tree.path().string()});
        // The first batch is in; the switch is flipped twice while the rest of the scan arrives.
        while (scanner.allHits().empty()) ownQueue.runNextWhenPosted();
        scanner.setIntelOnly(false);
        scanner.setIntelOnly(true);
        scanner.setIntelOnly(false);
        runUntilSettled(ownQueue, scanner);
        return scanner.groups();
    };
    const auto inline_ = rowsOf(std::numeric_limits<std::size_t>::max());
    const auto background = rowsOf(0);
    ASSERT_EQ(inline_.size(), 50u);
    EXPECT_EQ(background, inline_);
}

// The roots each of a Scanner's lookup runs was asked for, in the order asked.
class RecordedLookups {
  public:
    // Answers "unsigned" for every root; the first call for `gate` waits until open().
    SignInfoLookup lookup(std::string gate = {}) {
        gate_ = std::move(gate);
        return [this](const std::string& root) {
            {
                std::lock_guard lock(mutex_);
                const auto id = std::this_thread::get_id();
                auto run = std::find(threads_.begin(), threads_.end(), id);
                if (run == threads_.end()) {
                    threads_.push_back(id);
                    runs_.emplace_back();
                    run = threads_.end() - 1;
                }
                runs_[static_cast<std::size_t>(run - threads_.begin())].push_back(root);
            }
            if (root == gate_ && !gatePassed_.exchange(true)) opened_.wait();
            return SignInfo{false, "unsigned"};
        };
    }
    void open() { open_.set_value(); }
    // Runs after this are new runs, though the system may give their threads an ended one's id.
    void runsEnded() {
        std::lock_guard lock(mutex_);
        threads_.assign(threads_.size(), std::thread::id{});
    }
    // One list per run (per lookup thread), in the order the runs began.
    [[nodiscard]] std::vector<std::vector<std::string>> runs() {
        std::lock_guard lock(mutex_);
        return runs_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::thread::id> threads_;
    std::vector<std::vector<std::string>> runs_;
    std::string gate_;
    std::atomic<bool> gatePassed_ = false;
    std::promise<void> open_;
    std::shared_future<void> opened_ = open_.get_future().share();
};

std::string appRoot(const std::string& kind, int i) {
    return "/nowhere/" + kind + std::to_string(i) + ".app";
}

// A cache of legacy-only rows, shown with the switch on, and arm64-only rows, shown with it off,
// one after the other; the first `signedLegacy` legacy rows have a signature.
void writeLegacyAndNativeCache(const std::string& cacheFile, int each, int signedLegacy) {
    ScanFile file;
    file.version = currentCacheVersion;
    file.date = 700000000;
    for (int i = 0; i < each; ++i) {
        file.hits.push_back({appRoot("Legacy", i) + "/Contents/MacOS/t", {"x86_64"}, 4096, 1, 1});
        file.hits.push_back({appRoot("Native", i) + "/Contents/MacOS/t", {"arm64"}, 4096, 1, 1});
    }
    for (int i = 0; i < signedLegacy; ++i)
        file.signatures.try_emplace(appRoot("Legacy", i), SignInfo{false, "Vendor"});
    ASSERT_TRUE(writeFileAtomically(cacheFile, encodeScanFile(file)));
}

// Given a cache whose rows lack some signatures, the roots looked up after the load and after
// "Intel-only" off, and every publication on the way, must be the same whether the rows are
// rebuilt on the lane (which then also finds the roots without a signature) or on the main
// thread.
TEST_F(ScannerBackgroundTest, LookupsAfterARebuildOnTheLaneAskWhatAnInlineRebuildAsks) {
    constexpr int each = 30;
    struct Case {
        const char* name;
        int signedLegacy;
        std::size_t runs;  // the load's, unless every legacy row is signed, and the switch's
    };
    for (const Case& c : {Case{"none signed", 0, 2}, Case{"some signed", 12, 2},
                          Case{"every legacy row signed", each, 1}}) {
        const auto run = [&](std::size_t backgroundFrom) {
            writeLegacyAndNativeCache(cacheFile, each, c.signedLegacy);  // a run saves its own
            RecordedLookups lookups;
            ScannerSettings settings;
            settings.cacheFile = cacheFile;
            settings.signInfoLookup = lookups.lookup();
            settings.backgroundLoadBytes = 0;  // published after the observer is in
            settings.backgroundRegroupHits = backgroundFrom;
            std::vector<F> fields;
            Scanner scanner(queue, std::move(settings));
            scanner.addObserver([&](F field) { fields.push_back(field); });
            runUntilSettled(queue, scanner);
            lookups.runsEnded();
            scanner.setIntelOnly(false);
            runUntilSettled(queue, scanner);
            return std::pair{lookups.runs(), fields};
        };
        const auto onTheLane = run(0);
        const auto inline_ = run(std::numeric_limits<std::size_t>::max());
        EXPECT_EQ(onTheLane.first, inline_.first) << c.name;
        EXPECT_EQ(onTheLane.second, inline_.second) << c.name;
        ASSERT_EQ(onTheLane.first.size(), c.runs) << c.name;
        EXPECT_EQ(onTheLane.first.back().size(), static_cast<std::size_t>(each))
            << c.name << ": the native rows, once each";
    }
}

// Given signatures merged between the lane's copy of them and the publication of its rows (a
// lookup run publishes every 40 roots), the next run must leave out the roots they brought and
// ask for every other row without a signature, in the rows' order.
TEST_F(ScannerBackgroundTest, RootsLookedUpDuringARebuildOnTheLaneAreNotAskedAgain) {
    constexpr int each = 60;
    constexpr int published = static_cast<int>(signaturePublicationInterval);
    writeLegacyAndNativeCache(cacheFile, each, 0);
    RecordedLookups lookups;
    ScannerSettings settings;
    settings.cacheFile = cacheFile;
    // The load's run publishes its first 40 roots, then waits at the next.
    settings.signInfoLookup = lookups.lookup(appRoot("Legacy", published));
    settings.backgroundRegroupHits = 0;
    Scanner scanner(queue, std::move(settings));
    while (!scanner.lookingUpSignatures()) queue.runNextWhenPosted();
    queue.waitUntilPending(1);    // the run's first publication
    scanner.setIntelOnly(false);  // the lane takes the signatures without those 40 roots
    queue.runNextWhenPosted();    // they are merged
    ASSERT_EQ(scanner.signatures().size(), signaturePublicationInterval);
    while (scanner.preparing()) queue.runNextWhenPosted();  // the rows, and the second run
    lookups.open();
    runUntilSettled(queue, scanner);

    std::vector<std::string> expected;
    for (const auto& group : scanner.groups()) expected.push_back(group.root);
    std::erase_if(expected, [&](const std::string& root) {
        for (int i = 0; i < published; ++i)
            if (root == appRoot("Legacy", i)) return true;
        return false;
    });
    const auto runs = lookups.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1], expected);
    EXPECT_EQ(runs[1].size(), static_cast<std::size_t>(2 * each - published));
}

// Numbers the threads it starts, so that a lookup can tell which run asked it, and lets a test
// wait until one has ended (a walk, say, whose posts are then all in the queue).
class NumberedThreads {
  public:
    [[nodiscard]] ThreadStarter starter() {
        return [this](ThreadBody body) -> std::optional<std::jthread> {
            const int number = started_++;
            return startSystemThread(
                [this, number, body = std::move(body)](std::stop_token stop) mutable {
                    current = number;
                    std::exchange(body, {})(std::move(stop));
                    ended(number);
                });
        };
    }
    // The number the next thread started gets.
    [[nodiscard]] int started() const { return started_; }
    void waitUntilEnded(int number) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return ended_.contains(number); });
    }
    // The number of the calling thread; -1 for a thread not started here.
    static inline thread_local int current = -1;

  private:
    void ended(int number) {
        std::lock_guard lock(mutex_);
        ended_.insert(number);
        changed_.notify_all();
    }

    std::atomic<int> started_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<int> ended_;
};

// The roots each lookup run was asked for, by the number of its thread. Every root is signed by
// a vendor, by Apple where `apple` says so; the call numbered `gateAt` (from 1) waits for open().
class LookupsByRun {
  public:
    explicit LookupsByRun(bool appleApps, int gateAt) : appleApps_(appleApps), gateAt_(gateAt) {}

    SignInfoLookup lookup() {
        return [this](const std::string& root) {
            int call = 0;
            {
                std::lock_guard lock(mutex_);
                runs_[NumberedThreads::current].push_back(root);
                call = ++calls_;
            }
            if (call == gateAt_) {
                gateReached_.set_value();
                opened_.wait();
            }
            const bool apple = appleApps_ && root.ends_with(".app");
            return SignInfo{apple, apple ? "Apple" : "Vendor"};
        };
    }
    void waitUntilGateReached() { gateReached_.get_future().wait(); }
    void open() { open_.set_value(); }
    // The roots of the first run on a thread numbered `from` or later; none when no such run.
    [[nodiscard]] std::optional<std::vector<std::string>> firstRunFrom(int from) {
        std::lock_guard lock(mutex_);
        const auto run = runs_.lower_bound(from);
        if (run == runs_.end()) return std::nullopt;
        return run->second;
    }

  private:
    const bool appleApps_;
    const int gateAt_;
    std::mutex mutex_;
    std::map<int, std::vector<std::string>> runs_;
    int calls_ = 0;
    std::promise<void> gateReached_;
    std::promise<void> open_;
    std::shared_future<void> opened_ = open_.get_future().share();
};

// Given a scan whose batches make the rows, the roots the lookup at its end asks for (found as
// the batches arrived, or on the lane where the rows were rebuilt) must be those a search of the
// rows at that moment finds, in the rows' order: with the switch off, on a rescan whose earlier
// roots are signed, with signatures (Apple ones too, which rebuild the rows) published during the
// scan, with batches arriving during a rebuild, after Stop, and with a row moved to the Trash.
TEST_F(ScannerBackgroundTest, RootsLookedUpAtAScansEndAreThoseASearchOfTheRowsFinds) {
    // Three batches of rows of every kind, each root's files apart in the listing, some of them
    // native only and some mixed.
    for (int i = 0; i < 1500; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
            case 0:
                tree.write("App" + n + ".app/Contents/MacOS/m", thinMachO(x86_64));
                tree.write("App" + n + ".app/Contents/MacOS/n", thinMachO(x86_64));
                break;
            case 1:
                tree.write("Drv" + n + ".kext/Contents/MacOS/d", thinMachO(x86_64));
                tree.write("Drv" + n + ".kext/Contents/MacOS/e", thinMachO(arm64));
                break;
            case 2:
                tree.write("lib" + n + ".dylib", thinMachO(arm64));
                break;
            case 3:
                tree.write("tool" + n, thinMachO(x86_64));
                break;
            default:
                tree.write("Plug" + n + ".plugin/Contents/MacOS/p", thinMachO(arm64));
                tree.write("Plug" + n + ".plugin/Contents/MacOS/q", thinMachO(x86_64));
        }
    }
    TempDir added;  // the rescan's new roots
    for (int i = 0; i < 30; ++i)
        added.write("New" + std::to_string(i) + ".app/Contents/MacOS/m", thinMachO(x86_64));

    enum class During { nothing, publishing, rebuild, stop, trash };
    struct Case {
        const char* name;
        bool intelOnly = true;
        bool scannedBefore = false;  // an earlier scan of the tree whose lookup run goes on
        bool appleApps = false;
        During during = During::nothing;
    };
    // The Trash case goes last: it moves a root of the tree away.
    const Case cases[] = {
        {"a first scan"},
        {"a first scan with Intel-only off", false},
        {"a rescan whose earlier roots are signed", true, true},
        {"signatures published during the scan", true, true, false, During::publishing},
        {"Apple signatures published during the scan", true, true, true, During::publishing},
        {"batches arriving during a rebuild", true, false, false, During::rebuild},
        {"a stopped scan", false, false, false, During::stop},
        {"a row moved to the Trash during the scan", true, false, false, During::trash},
    };
    for (const Case& c : cases) {
        ManualMainQueue ownQueue;
        NumberedThreads threads;
        // A run that goes on during the next scan waits after its first publication.
        const int gateAt =
            c.during == During::publishing ? static_cast<int>(signaturePublicationInterval) + 1 : 0;
        LookupsByRun lookups(c.appleApps, gateAt);
        ScannerSettings settings;
        settings.trash = &trash;
        settings.signInfoLookup = lookups.lookup();
        settings.startThread = threads.starter();
        settings.backgroundRegroupHits = 0;  // every rebuild on the lane
        settings.intelOnly = c.intelOnly;
        Scanner scanner(ownQueue, std::move(settings));
        if (c.scannedBefore) {
            scanner.startScan({tree.path().string()});
            while (scanner.scanning()) ownQueue.runNextWhenPosted();
            ASSERT_TRUE(scanner.lookingUpSignatures()) << c.name;
            if (gateAt)
                lookups.waitUntilGateReached();  // its first publication is in the queue
            else
                runUntilSettled(ownQueue, scanner);
        }

        std::optional<std::vector<std::string>> searched;
        int threadsAtEnd = 0;
        scanner.addObserver([&](F field) {
            // Told just before the lookup at the end starts.
            if (field != F::lastScanDate || scanner.scanning()) return;
            searched = missingSignatureRoots(scanner.groups(), scanner.signatures());
            threadsAtEnd = threads.started();
        });
        const int walk = threads.started();
        scanner.startScan({tree.path().string(), added.path().string()});
        while (scanner.allHits().empty()) ownQueue.runNextWhenPosted();  // the first batch
        switch (c.during) {
            case During::nothing:
                break;
            case During::publishing:
                lookups.open();
                break;
            case During::rebuild:
                threads.waitUntilEnded(walk);  // every batch waits in the queue
                scanner.regroup();
                break;
            case During::stop:
                scanner.stopScan();
                break;
            case During::trash:
                ASSERT_EQ(
                    test::trashRootsAndWait(scanner, ownQueue, {scanner.groups().front().root}),
                    std::nullopt);
                break;
        }
        while (!searched) ownQueue.runNextWhenPosted();  // a stopped walk's closing posts too
        runUntilSettled(ownQueue, scanner);

        EXPECT_FALSE(searched->empty()) << c.name;
        EXPECT_EQ(lookups.firstRunFrom(threadsAtEnd), searched) << c.name;
    }
}

}  // namespace
}  // namespace morvane
