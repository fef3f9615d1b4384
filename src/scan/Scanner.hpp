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
#include <thread>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/BundleGroup.hpp"
#include "model/SignInfo.hpp"
#include "platform/BundleInfo.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Trash.hpp"
#include "removal/BackgroundBundleIndex.hpp"
#include "removal/ScannerTrash.hpp"
#include "scan/Migration.hpp"
#include "scan/PlainFileRecord.hpp"
#include "scan/RowIndex.hpp"
#include "scan/SignatureLookup.hpp"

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
    const BundleInfo* bundleInfo = nullptr;    // none: no index of bundle identifiers is kept
    // Files whose status changed less than this before a scan started are not recorded as plain
    // files: file systems keep their times at a granularity of up to two seconds.
    std::chrono::nanoseconds stampGranularity = std::chrono::seconds(2);
};

// Owns the results: every hit, the rows built from them, their signatures and the progress of the
// running scan. Lives on the main thread; background work reaches it only through the MainQueue.
class Scanner final : public ScannerTrash {
  public:
    using Observer = std::function<void(ScannerField)>;

    // Runs the migration (when set) and loads the cache (when set).
    Scanner(MainQueue& mainQueue, ScannerSettings settings);
    ~Scanner() override;
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    [[nodiscard]] const std::vector<BinaryHit>& allHits() const { return allHits_; }
    [[nodiscard]] const std::vector<BundleGroup>& groups() const { return rows_.rows(); }
    [[nodiscard]] const SignatureMap& signatures() const { return signatures_; }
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
    // scan or cache load; rebuilt off the main thread after each, so it may lag behind a little.
    [[nodiscard]] std::shared_ptr<const BundleIdentifierIndex> recordedBundles() const {
        return bundleIndex_.current();
    }

    // Starts a background scan of the roots; ignored while a scan runs.
    void startScan(std::vector<std::string> roots);
    // Cancels the running scan, clears `scanning` at once and saves the cache.
    void stopScan();
    // Stores the switch, rebuilds the rows, then looks up the signatures the new rows lack.
    void setIntelOnly(bool intelOnly);
    // Rebuilds the rows from allHits, intelOnly and signatures.
    void regroup();
    // True when the root's signature (looked up, or loaded with the cache) says Apple.
    [[nodiscard]] bool isAppleSigned(const std::string& root) const;
    // Starts one background lookup for the rows whose root has no signature yet; its results are
    // merged into `signatures` every 40 roots and at the end, then the rows are rebuilt and the
    // cache saved.
    void lookupMissingSignatures();
    // True while a lookup run has not made its closing publication.
    [[nodiscard]] bool lookingUpSignatures() const { return !lookups_.empty(); }
    // Writes the cache file atomically; silent on failure.
    void saveCache() const;
    // The CSV export of the current rows.
    [[nodiscard]] std::string csvText() const;

    // Moves the deletable rows among `roots` to the Trash, drops their hits, regroups and saves;
    // the first failure's description, if any.
    [[nodiscard]] std::optional<std::string> trashRoots(
        const std::set<std::string>& roots) override;
    // Moves one path to the Trash and drops the hits at or below it; on failure nothing changes.
    [[nodiscard]] std::optional<std::string> trashPath(const std::string& path) override;

    // Observers are told after every assignment of a published field.
    int addObserver(Observer observer);
    void removeObserver(int id);

  private:
    class PostingSink;

    void loadCache();
    void loadPlainFiles();
    void savePlainFiles() const;
    void makeCacheFolder() const;
    void retireTask();
    void notify(ScannerField field);
    void publishProgress(std::string path, std::int64_t examined, std::int64_t found);
    void publishBatch(std::vector<BinaryHit> newHits, std::vector<PlacedHit> placed,
                      std::int64_t examined);
    void publishFinish(PlainFileRecord plainFiles, bool complete);
    void rebuildBundleIndex();
    void rememberTrashed(const std::vector<std::string>& paths);
    void dropTrashedDuringScan(std::vector<BinaryHit>& newHits,
                               std::vector<PlacedHit>& placed) const;

    MainQueue& mainQueue_;
    ScannerSettings settings_;

    // Main thread only.
    std::vector<BinaryHit> allHits_;
    // Files the last scan found not to be Mach-O; shared with the walk that reads it.
    std::shared_ptr<const PlainFileRecord> plainFiles_;
    RowIndex rows_;           // the groups
    bool rowsStale_ = false;  // signatures changed since the rows were built
    // Moved to the Trash since the current walk started, until its finishing publication (a
    // stopped walk still publishes what it found before the stop).
    std::vector<std::string> trashedDuringScan_;
    bool walkPublishing_ = false;
    SignatureMap signatures_;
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
};

}  // namespace morvane
