#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/BundleGroup.hpp"
#include "model/HitList.hpp"
#include "model/SignInfo.hpp"
#include "platform/BundleInfo.hpp"
#include "platform/MainQueue.hpp"
#include "platform/ThreadStart.hpp"
#include "platform/Trash.hpp"
#include "removal/BackgroundBundleIndex.hpp"
#include "removal/ScannerTrash.hpp"
#include "scan/BackgroundLane.hpp"
#include "scan/CacheWriter.hpp"
#include "scan/Migration.hpp"
#include "scan/PlainFileRecord.hpp"
#include "scan/PreparedBatch.hpp"
#include "scan/RowIndex.hpp"
#include "scan/ScanFile.hpp"
#include "scan/SignatureLookup.hpp"
#include "scan/UnsignedRoots.hpp"

namespace morvane {

// The observable fields of the Scanner; observers hear which one was just assigned.
enum class ScannerField {
    allHits,
    groups,
    signatures,
    scanning,
    scannedCount,
    currentPath,
    lastScanDate,
    lastRoots,
    intelOnly,
};

struct ScannerSettings {
    std::optional<std::string> cacheFile;      // none: the cache is neither read nor written
    std::optional<MigrationInputs> migration;  // run once at creation, before the cache load
    unsigned walkThreads = 0;                  // 0: one per core
    Trash* trash = nullptr;                    // none: nothing can be moved to the Trash
    SignInfoLookup signInfoLookup;             // none: signatures are never looked up
    bool intelOnly = true;  // the switch at creation, so a cache loads straight into its rows
    // 1: one background thread looks the roots up in order; more (0: one per core) look them up
    // at once, for a program that waits for every signature.
    unsigned signatureThreads = 1;
    const BundleInfo* bundleInfo = nullptr;  // none: no index of bundle identifiers is kept
    // Files whose status changed less than this before a scan started are not recorded as plain
    // files: file systems keep their times at a granularity of up to two seconds.
    std::chrono::nanoseconds stampGranularity = std::chrono::seconds(2);
    // Smaller work is done at once on the main thread, where it costs less than the trip to the
    // background lane and back: a cache file of fewer bytes is read there, rows of fewer hits
    // are rebuilt there, and signatures shared with a save or a rebuild under way are copied there
    // before a change when they are fewer.
    std::size_t backgroundLoadBytes = 1 << 20;
    std::size_t backgroundRegroupHits = 20'000;
    std::size_t backgroundCopySignatures = 20'000;
    ThreadStarter startThread = startSystemThread;  // tests make it fail
    // Where the Scanner's last save is written and its results freed when it goes, so the thread
    // that destroys it does not wait; none: there and then. Must outlive the Scanner.
    BackgroundLane* closingLane = nullptr;
    // Told through the main queue, before the closing publications, when a scan or a lookup
    // cannot start its thread.
    std::function<void(const std::string& message)> reportProblem;
    // For a program that scans at once and shows only that scan: the cache is not published as
    // results but only seeds the first scan (its hits, signatures, date and plain files), and is
    // decoded by that scan's own thread, which needs its hits before it can reuse any.
    bool cacheSeedsFirstScan = false;
    // Threads that may encode or decode one cache file (0: one per core).
    unsigned cacheCodingThreads = 1;
    // For pictures and tests of a scan under way: each walk holds at its first progress report
    // until the scan is stopped.
    bool holdWalk = false;
};

inline constexpr std::string_view scanThreadFailure =
    "The scan could not start: the system cannot create another thread.";
inline constexpr std::string_view lookupThreadFailure =
    "The signatures could not be read: the system cannot create another thread.";

// Owns the results: every hit, the rows built from them, their signatures and the progress of the
// running scan. Lives on the main thread; background work reaches it only through the MainQueue.
// Large work is prepared off the main thread and handed over whole, in the order it was asked
// for: the cache is decoded and the rows rebuilt on a background lane, and saves are written by
// a background writer that keeps only the newest state asked for.
class Scanner final : public ScannerTrash {
  public:
    using Observer = std::function<void(ScannerField)>;

    // Runs the migration (when set) and loads the cache (when set); a large cache is decoded in
    // the background and published when ready.
    Scanner(MainQueue& mainQueue, ScannerSettings settings);
    // Waits for Trash moves under way and leaves what they moved out of the cache; the newest
    // save still pending is written before it returns, or on the closing lane when one is set.
    ~Scanner() override;
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    [[nodiscard]] const HitList& allHits() const { return allHits_; }
    [[nodiscard]] const std::vector<BundleGroup>& groups() const { return rows_.rows(); }
    [[nodiscard]] const SignatureMap& signatures() const { return *signatures_; }
    [[nodiscard]] bool scanning() const { return scanning_; }
    [[nodiscard]] std::int64_t scannedCount() const { return scannedCount_; }
    // The Mach-O files the running scan had found at its last progress publication (told with
    // scannedCount); the batches bring them into allHits later.
    [[nodiscard]] std::int64_t foundCount() const { return foundCount_; }
    [[nodiscard]] const std::string& currentPath() const { return currentPath_; }
    [[nodiscard]] std::optional<double> lastScanDate() const { return lastScanDate_; }
    [[nodiscard]] const std::vector<std::string>& lastRoots() const { return lastRoots_; }
    [[nodiscard]] bool intelOnly() const { return intelOnly_; }
    // The identifiers of the bundles among allHits (every architecture), as of the last finished
    // scan or cache load; rebuilt off the main thread after each, so it is waited for there.
    [[nodiscard]] BackgroundBundleIndex::Latest recordedBundles() const {
        return bundleIndex_.latest();
    }
    // Ends the waits for recordedBundles at once, with the index there is.
    void releaseRecordedBundleWaits() { bundleIndex_.releaseWaits(); }

    // Starts a background scan of the roots; ignored while a scan runs. Asked while the cache is
    // still loading, it starts once the load is published, so unchanged cached files are reused.
    void startScan(std::vector<std::string> roots);
    // Cancels the running scan, clears `scanning` at once and saves the cache.
    void stopScan();
    // Stores the switch, rebuilds the rows, then looks up the signatures the new rows lack.
    void setIntelOnly(bool intelOnly);
    // Rebuilds the rows from allHits, intelOnly and signatures; `groups` is published when they
    // are ready, at once for small lists.
    void regroup();
    // True while a cache load or a rebuild of the rows is being prepared in the background.
    [[nodiscard]] bool preparing() const { return loading_ || regroupPending_; }
    // True when the root's signature (looked up, or loaded with the cache) says Apple.
    [[nodiscard]] bool isAppleSigned(const std::string& root) const;
    // Starts one background lookup for the rows whose root has no signature yet; its results are
    // merged into `signatures` every 40 roots and at the end, then the rows are rebuilt and the
    // cache saved.
    void lookupMissingSignatures();
    // True while a lookup run has not made its closing publication.
    [[nodiscard]] bool lookingUpSignatures() const { return !lookups_.empty(); }
    // Hands the current state to the background writer, which writes the cache file atomically;
    // silent on failure.
    void saveCache() const;
    // Blocks until every save asked so far is on disk.
    void waitUntilSaved() const;
    // The CSV export of the current rows.
    [[nodiscard]] std::string csvText() const;

    [[nodiscard]] std::vector<std::string> deletableRoots(
        const std::set<std::string>& roots) const override;
    void trashInBackground(TrashWork work, std::function<void()> then) override;
    void noteRootsOnDisk(const std::map<std::string, bool>& holdsArm64) override;

    // Observers are told after every assignment of a published field.
    int addObserver(Observer observer);
    void removeObserver(int id);

  private:
    class PostingSink;

    void loadCache();
    void loadPlainFiles();
    void savePlainFiles() const;
    void publishLoad(std::optional<ScanFile> file);
    void publishSeed(std::optional<ScanFile> file, HitList hits);
    void finishSeed(std::vector<std::string> missingSignatures);
    void lookUpSignatures(std::vector<std::string> roots);
    void startScanAfterLoad();
    void regroupThen(std::function<void()> then);
    void rebuildNow();
    void replaceRows(RowIndex rows);
    void markArm64OnDisk();
    void appendToRows(PreparedBatch batch);
    void publishRegroup(std::uint64_t generation, RowIndex rows,
                        std::optional<UnsignedRoots> unsignedRoots);
    void finishRegroup();
    void replaceHits(HitList hits);
    void retireTask();
    void report(std::string_view problem) const;
    void notify(ScannerField field);
    void publishProgress(std::string path, std::int64_t examined, std::int64_t found);
    void publishBatch(std::shared_ptr<PreparedBatch> batch, std::int64_t examined);
    void publishFinish(std::shared_ptr<const PlainFileRecord> plainFiles, bool complete);
    void publishScanEnd();
    void rebuildBundleIndex();
    SignatureMap& changeSignatures();
    [[nodiscard]] bool signaturesShared() const;
    void replaceSignatures(SignatureMap signatures);
    void mergeLookedUp(SignatureMap lookedUp, std::function<void()> then);
    void applyLookedUp(const SignatureMap& lookedUp);
    void adoptSignatureCopy(const std::shared_ptr<const SignatureMap>& base,
                            std::shared_ptr<SignatureMap> copy);
    [[nodiscard]] std::shared_ptr<const SignatureMap> sharedSignatures() const;
    void finishTrashRun(std::vector<std::string> moved, std::function<void()> then);
    void joinTrashRuns();
    void rememberTrashed(const std::vector<std::string>& paths);
    [[nodiscard]] std::shared_ptr<PreparedBatch> withoutTrashedDuringScan(
        std::shared_ptr<PreparedBatch> batch) const;

    MainQueue& mainQueue_;
    ScannerSettings settings_;
    std::unique_ptr<Trash> noTrash_;  // stands in when the settings name no Trash

    // Main thread only.
    // Its blocks are shared with the rows, with saves and with rebuilds under way.
    HitList allHits_;
    // Files the last scan found not to be Mach-O; shared with the walk that reads it.
    std::shared_ptr<const PlainFileRecord> plainFiles_;
    RowIndex rows_;  // the groups
    // Roots the disk showed holding arm64 code when read whole (noteRootsOnDisk); every rebuild of
    // the rows keeps them. Cleared by a scan or a cache load, which record the disk anew.
    std::set<std::string> arm64OnDisk_;
    bool rowsStale_ = false;  // signatures changed since the rows were built
    // A rebuild in the background: only the newest one asked for is published; batches that came
    // meanwhile are added to it, and the work waiting on it runs after its publication.
    bool regroupPending_ = false;
    std::uint64_t regroupGeneration_ = 0;
    std::vector<PreparedBatch> appendedSinceRegroup_;
    std::vector<std::function<void()>> afterRegroup_;
    bool loading_ = false;
    bool seedPending_ = false;  // the first scan is still to decode the cache
    std::optional<std::vector<std::string>> scanAfterLoad_;
    // A save asked during the load waits for it: until then the file holds the newer state.
    mutable bool saveAfterLoad_ = false;
    // Moved to the Trash since the current walk started, until its finishing publication (a
    // stopped walk still publishes what it found before the stop).
    std::vector<std::string> trashedDuringScan_;
    bool walkPublishing_ = false;
    std::shared_ptr<SignatureMap> signatures_ = std::make_shared<SignatureMap>();
    std::uint64_t signaturesVersion_ = 0;  // counts the changes of signatures_
    // Of the rows as the lane rebuilt them, or as a scan's batches made them from none, so the next
    // lookup need not go through every row here; none once the rows have changed otherwise, or
    // the signatures were replaced since.
    std::optional<UnsignedRoots> unsignedRoots_;
    // Lookups published while the lane copies the shared signatures, with what follows each; they
    // are merged into the copy in order when it arrives.
    struct LookedUp {
        SignatureMap signatures;
        std::function<void()> then;
    };
    std::vector<LookedUp> waitingForCopy_;
    bool scanning_ = false;
    std::int64_t scannedCount_ = 0;
    std::int64_t foundCount_ = 0;
    std::string currentPath_;
    std::optional<double> lastScanDate_;
    std::vector<std::string> lastRoots_;
    bool intelOnly_ = true;
    std::vector<std::pair<int, Observer>> observers_;
    int nextObserverId_ = 0;
    // Publications of a superseded scan are dropped, so a stopped scan's late closing posts cannot
    // overwrite the results of the scan started after it.
    std::uint64_t scanGeneration_ = 0;
    BackgroundBundleIndex bundleIndex_;
    std::unique_ptr<CacheWriter> writer_;  // none without a cache file
    // Posted work checks this before touching a Scanner that may have gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    // A walk's thread, with a flag it sets as its last act.
    struct ScanTask {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::vector<ScanTask> retiredTasks_;  // stopped or ended walks not yet joined
    std::optional<ScanTask> task_;
    // Running lookups by run number; never cancelled, only stopped and joined with the Scanner.
    std::map<std::uint64_t, std::jthread> lookups_;
    std::uint64_t nextLookup_ = 0;
    // Trash moves under way; what one moved is read on the main thread after it posted, or
    // after it was joined.
    struct TrashRun {
        std::optional<std::jthread> thread;
        std::vector<std::string> moved;
        bool finished = false;  // its result was taken on the main thread
    };
    std::vector<std::shared_ptr<TrashRun>> trashRuns_;
    BackgroundLane lane_;  // decodes and rebuilds; goes first, before what its results reach
};

}  // namespace morvane
