#pragma once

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

#include "model/BundleGroup.hpp"
#include "model/HitList.hpp"
#include "model/SignInfo.hpp"
#include "platform/MainQueue.hpp"
#include "removal/BackgroundBundleIndex.hpp"
#include "removal/ScannerTrash.hpp"
#include "removal/TrashRuns.hpp"
#include "scan/BackgroundLane.hpp"
#include "scan/CachePersistence.hpp"
#include "scan/ResultsStore.hpp"
#include "scan/ScannerField.hpp"
#include "scan/ScannerSettings.hpp"
#include "scan/SignatureStore.hpp"
#include "scan/WalkSession.hpp"

namespace morvane {

// Owns the results: every hit, the rows built from them, their signatures and the progress of the
// running scan. Lives on the main thread; background work reaches it only through the MainQueue.
// Large work is prepared off the main thread and handed over whole, in the order it was asked
// for: the cache is decoded and the rows rebuilt on a background lane, and saves are written by
// a background writer that keeps only the newest state asked for. The Scanner coordinates: the
// walks, the results, the signatures, the cache and the Trash moves each have a class of their own.
class Scanner final : public ScannerTrash, private WalkPublisher {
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

    [[nodiscard]] const HitList& allHits() const { return results_.hits(); }
    [[nodiscard]] const std::vector<BundleGroup>& groups() const { return results_.rows(); }
    [[nodiscard]] const SignatureMap& signatures() const { return signatures_.map(); }
    [[nodiscard]] bool scanning() const { return scanning_; }
    [[nodiscard]] std::int64_t scannedCount() const { return scannedCount_; }
    // The Mach-O files the running scan had found at its last progress publication (told with
    // scannedCount); the batches bring them into allHits later.
    [[nodiscard]] std::int64_t foundCount() const { return foundCount_; }
    [[nodiscard]] const std::string& currentPath() const { return currentPath_; }
    [[nodiscard]] std::optional<double> lastScanDate() const { return lastScanDate_; }
    [[nodiscard]] const std::vector<std::string>& lastRoots() const { return lastRoots_; }
    [[nodiscard]] bool intelOnly() const { return results_.intelOnly(); }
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
    void regroup() { results_.regroup(); }
    // True while a cache load or a rebuild of the rows is being prepared in the background.
    [[nodiscard]] bool preparing() const { return cache_.loading() || results_.rebuilding(); }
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
    void waitUntilSaved() const { cache_.waitUntilSaved(); }

    [[nodiscard]] std::vector<std::string> deletableRoots(
        const std::set<std::string>& roots) const override;
    void trashInBackground(TrashWork work, std::function<void()> then) override;
    void noteRootsOnDisk(const std::map<std::string, bool>& holdsArm64) override;

    // Observers are told after every assignment of a published field.
    int addObserver(Observer observer);
    void removeObserver(int id);

  private:
    void publishLoad(std::optional<ScanFile> file);
    void publishSeed(std::optional<ReadCacheFile> read, HitList hits) override;
    void finishSeed(std::vector<std::string> missingSignatures);
    void publishProgress(std::string path, std::int64_t examined, std::int64_t found) override;
    void publishBatch(std::shared_ptr<PreparedBatch> batch, std::int64_t examined) override;
    void publishFinish(std::shared_ptr<const PlainFileRecord> plainFiles, bool complete) override;
    void publishScanEnd();
    void startScanAfterLoad();
    void lookUpSignatures(std::vector<std::string> roots);
    void replaceSignatures(SignatureMap signatures);
    void finishTrashRun(std::vector<std::string> moved, std::function<void()> then);
    void rebuildBundleIndex();
    void report(std::string_view problem) const;
    void notify(ScannerField field);

    MainQueue& mainQueue_;
    ScannerSettings settings_;

    // Main thread only.
    BackgroundBundleIndex bundleIndex_;
    SignatureStore signatures_;
    ResultsStore results_;
    CachePersistence cache_;
    std::optional<std::vector<std::string>> scanAfterLoad_;
    bool scanning_ = false;
    std::int64_t scannedCount_ = 0;
    std::int64_t foundCount_ = 0;
    std::string currentPath_;
    std::optional<double> lastScanDate_;
    std::vector<std::string> lastRoots_;
    std::vector<std::pair<int, Observer>> observers_;
    int nextObserverId_ = 0;
    // Posted work checks this before touching a Scanner that may have gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    WalkSession walks_;
    // Running lookups by run number; never cancelled, only stopped and joined with the Scanner.
    std::map<std::uint64_t, std::jthread> lookups_;
    std::uint64_t nextLookup_ = 0;
    TrashRuns trashRuns_;
    BackgroundLane lane_;  // decodes and rebuilds; goes first, before what its results reach
};

}  // namespace morvane
