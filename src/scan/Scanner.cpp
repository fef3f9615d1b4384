#include "scan/Scanner.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>

#include "export/CsvText.hpp"
#include "model/Time.hpp"
#include "platform/ThreadPriority.hpp"
#include "platform/WholeFile.hpp"
#include "removal/TrashMoves.hpp"
#include "scan/CacheLocation.hpp"
#include "scan/ParallelSignatureLookup.hpp"
#include "scan/ScanFile.hpp"
#include "scan/Walk.hpp"

namespace morvane {

namespace {

double nowSinceReferenceDate() {
    using namespace std::chrono;
    const auto unixSeconds = duration<double>(system_clock::now().time_since_epoch()).count();
    return referenceTimeFromUnix(unixSeconds);
}

// Nanoseconds since 1970 of the moment one granularity before now.
std::int64_t settledBefore(std::chrono::nanoseconds granularity) {
    using namespace std::chrono;
    return duration_cast<nanoseconds>((system_clock::now() - granularity).time_since_epoch())
        .count();
}

constexpr std::string_view trashUnavailable = "Moving to the Trash is not available here.";

// Takes the hits apart: the list is emptied right after anyway.
HitsByPath indexByPath(std::vector<BinaryHit> hits) {
    HitsByPath byPath;
    byPath.reserve(hits.size());
    for (auto& hit : hits) {
        std::string path = hit.path;
        byPath.try_emplace(std::move(path), std::move(hit));  // the first occurrence wins
    }
    return byPath;
}

}  // namespace

// Runs on the scan thread and hands each publication to the main thread.
class Scanner::PostingSink final : public WalkSink {
  public:
    PostingSink(Scanner& scanner, std::uint64_t generation)
        : scanner_(scanner), alive_(scanner.alive_), generation_(generation) {}

    void progress(const std::string& path, std::int64_t examined, std::int64_t found) override {
        post([path, examined, found](Scanner& scanner) {
            scanner.publishProgress(path, examined, found);
        });
    }
    // The rows' copies of the hits and their bundle roots are made here, off the main thread.
    void batch(std::vector<BinaryHit> newHits, std::int64_t examined) override {
        std::vector<PlacedHit> placed;
        placed.reserve(newHits.size());
        for (const auto& hit : newHits) placed.push_back(placeHit(hit));
        post([hits = std::move(newHits), placed = std::move(placed),
              examined](Scanner& scanner) mutable {
            scanner.publishBatch(std::move(hits), std::move(placed), examined);
        });
    }
    void plainFiles(PlainFileRecord record, bool complete) override {
        plainFiles_ = std::move(record);
        complete_ = complete;
    }
    void finish() override {
        post([plainFiles = std::move(plainFiles_), complete = complete_](Scanner& scanner) mutable {
            scanner.publishFinish(std::move(plainFiles), complete);
        });
    }

  private:
    template <typename Work>
    void post(Work work) {
        scanner_.mainQueue_.post([scanner = &scanner_, alive = alive_, generation = generation_,
                                  work = std::move(work)]() mutable {
            if (alive.expired() || scanner->scanGeneration_ != generation) return;
            work(*scanner);
        });
    }

    Scanner& scanner_;
    std::weak_ptr<int> alive_;
    std::uint64_t generation_;
    PlainFileRecord plainFiles_;
    bool complete_ = false;
};

Scanner::Scanner(MainQueue& mainQueue, ScannerSettings settings)
    : mainQueue_(mainQueue), settings_(std::move(settings)), bundleIndex_(settings_.bundleInfo) {
    intelOnly_ = settings_.intelOnly;
    if (settings_.migration) migrateFromPredecessor(*settings_.migration);
    loadCache();
}

Scanner::~Scanner() = default;

void Scanner::startScan(std::vector<std::string> roots) {
    if (scanning_) return;
    scanning_ = true;
    notify(ScannerField::scanning);
    scannedCount_ = 0;
    foundCount_ = 0;
    notify(ScannerField::scannedCount);
    currentPath_.clear();
    notify(ScannerField::currentPath);
    lastRoots_ = std::move(roots);
    notify(ScannerField::lastRoots);
    trashedDuringScan_.clear();
    walkPublishing_ = true;
    // Without a cache the record would not be kept, so no file is fingerprinted.
    ScanMemory memory{indexByPath(std::move(allHits_)), plainFiles_,
                      settings_.cacheFile ? settledBefore(settings_.stampGranularity) : 0};
    allHits_.clear();
    notify(ScannerField::allHits);
    regroup();

    const auto generation = ++scanGeneration_;
    retireTask();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    task_ = ScanTask{std::jthread([sink = std::make_unique<PostingSink>(*this, generation),
                                   roots = lastRoots_, memory = std::move(memory),
                                   threads = settings_.walkThreads, ended](std::stop_token stop) {
                         lowerCurrentThreadPriority();
                         walkRoots(roots, memory, std::move(stop), *sink, threads);
                         *ended = true;
                     }),
                     ended};
}

// A stopped walk may still be inside a slow file-system call (a hung network volume, say):
// instead of waiting for it here, on the main thread, it is kept aside until it has ended; its
// late posts are dropped by generation.
void Scanner::retireTask() {
    std::erase_if(retiredTasks_, [](const ScanTask& task) { return task.ended->load(); });
    if (!task_) return;
    task_->thread.request_stop();
    retiredTasks_.push_back(std::move(*task_));
    task_.reset();
}

void Scanner::stopScan() {
    if (task_) task_->thread.request_stop();
    scanning_ = false;
    notify(ScannerField::scanning);
    saveCache();
}

void Scanner::setIntelOnly(bool intelOnly) {
    intelOnly_ = intelOnly;
    notify(ScannerField::intelOnly);
    regroup();
    lookupMissingSignatures();
}

void Scanner::lookupMissingSignatures() {
    if (!settings_.signInfoLookup) return;
    auto roots = missingSignatureRoots(groups(), signatures_);
    if (roots.empty()) return;
    const auto run = nextLookup_++;
    auto publish = [this, run, alive = std::weak_ptr<int>(alive_)](const SignatureMap& lookedUp,
                                                                   bool finished) {
        if (alive.expired()) return;
        mergeSignatures(signatures_, lookedUp);
        notify(ScannerField::signatures);
        rowsStale_ = true;  // fixes follow new Apple flags at the next regroup
        if (!finished) return;
        lookups_.erase(run);  // its thread has nothing left to do but end
        regroup();
        saveCache();
    };
    lookups_.emplace(run, settings_.signatureThreads == 1
                              ? startSignatureLookup(std::move(roots), settings_.signInfoLookup,
                                                     mainQueue_, std::move(publish))
                              : startParallelSignatureLookup(
                                    std::move(roots), settings_.signInfoLookup, mainQueue_,
                                    std::move(publish), settings_.signatureThreads));
}

void Scanner::regroup() {
    rows_.rebuild(allHits_, intelOnly_, signatures_);
    rowsStale_ = false;
    notify(ScannerField::groups);
}

bool Scanner::isAppleSigned(const std::string& root) const {
    return morvane::isAppleSigned(signatures_, root);
}

void Scanner::saveCache() const {
    if (!settings_.cacheFile) return;
    const ScanFileParts file{lastScanDate_.value_or(nowSinceReferenceDate()), lastRoots_, allHits_,
                             signatures_};
    makeCacheFolder();
    (void)writeFileAtomically(*settings_.cacheFile, encodeScanFile(file));
}

// The product folder is made again if it went away since the location was computed.
void Scanner::makeCacheFolder() const {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(*settings_.cacheFile).parent_path(),
                                        ignored);
}

// A record that is missing or not intact is no record: the next scan reads every file.
void Scanner::loadPlainFiles() {
    const auto bytes = readWholeFile(plainFileRecordPath(*settings_.cacheFile));
    if (!bytes) return;
    if (auto record = PlainFileRecord::decoded(*bytes))
        plainFiles_ = std::make_shared<const PlainFileRecord>(std::move(*record));
}

void Scanner::savePlainFiles() const {
    if (!settings_.cacheFile || !plainFiles_) return;
    makeCacheFolder();
    (void)writeFileAtomically(plainFileRecordPath(*settings_.cacheFile), plainFiles_->encoded());
}

void Scanner::loadCache() {
    if (!settings_.cacheFile) return;
    loadPlainFiles();
    const auto text = readWholeFile(*settings_.cacheFile);
    if (!text) return;
    auto file = decodeScanFile(*text);
    if (!file || !file->version || *file->version < currentCacheVersion) return;
    allHits_ = std::move(file->hits);
    notify(ScannerField::allHits);
    lastRoots_ = std::move(file->roots);
    notify(ScannerField::lastRoots);
    lastScanDate_ = file->date;
    notify(ScannerField::lastScanDate);
    signatures_ = std::move(file->signatures);
    notify(ScannerField::signatures);
    regroup();
    rebuildBundleIndex();
    lookupMissingSignatures();
}

void Scanner::rebuildBundleIndex() {
    if (!settings_.bundleInfo) return;
    std::vector<std::string> paths;
    paths.reserve(allHits_.size());
    for (const auto& hit : allHits_) paths.push_back(hit.path);
    bundleIndex_.rebuild(std::move(paths));
}

std::string Scanner::csvText() const { return morvane::csvText(groups(), signatures_); }

std::optional<std::string> Scanner::trashRoots(const std::set<std::string>& roots) {
    if (!settings_.trash) return std::string(trashUnavailable);
    const RootMoves moves = moveDeletableRoots(groups(), roots, signatures_, *settings_.trash);
    if (!moves.moved.empty()) {
        allHits_ = withoutHitsUnder(allHits_, moves.moved);
        notify(ScannerField::allHits);
        rememberTrashed(moves.moved);
    }
    regroup();
    saveCache();
    return moves.message;
}

std::optional<std::string> Scanner::trashPath(const std::string& path) {
    if (!settings_.trash) return std::string(trashUnavailable);
    if (auto failure = settings_.trash->moveToTrash(path)) return failure;
    rememberTrashed({path});
    allHits_ = withoutHitsUnder(allHits_, {path});
    notify(ScannerField::allHits);
    regroup();
    saveCache();
    return std::nullopt;
}

// Stop clears `scanning` at once, but the stopped walk's closing batch is still to come.
void Scanner::rememberTrashed(const std::vector<std::string>& paths) {
    if (walkPublishing_)
        trashedDuringScan_.insert(trashedDuringScan_.end(), paths.begin(), paths.end());
}

int Scanner::addObserver(Observer observer) {
    observers_.emplace_back(nextObserverId_, std::move(observer));
    return nextObserverId_++;
}

void Scanner::removeObserver(int id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void Scanner::notify(ScannerField field) {
    // A copy, so an observer may add or remove observers while being told.
    const auto observers = observers_;
    for (const auto& [id, observer] : observers) observer(field);
}

void Scanner::publishProgress(std::string path, std::int64_t examined, std::int64_t found) {
    currentPath_ = std::move(path);
    notify(ScannerField::currentPath);
    foundCount_ = found;
    scannedCount_ = examined;
    notify(ScannerField::scannedCount);
}

// The walk sends only the hits found since its previous batch; appending them gives the walk's
// whole list without copying it, and keeps out hits that were trashed meanwhile. The rows grow
// by the new hits alone, to the same result a full regroup would give.
void Scanner::publishBatch(std::vector<BinaryHit> newHits, std::vector<PlacedHit> placed,
                           std::int64_t examined) {
    dropTrashedDuringScan(newHits, placed);
    allHits_.insert(allHits_.end(), std::make_move_iterator(newHits.begin()),
                    std::make_move_iterator(newHits.end()));
    notify(ScannerField::allHits);
    scannedCount_ = examined;
    notify(ScannerField::scannedCount);
    if (rowsStale_) {
        regroup();
        return;
    }
    rows_.append(std::move(placed), intelOnly_, signatures_);
    notify(ScannerField::groups);
}

// The walk may have found files before they were moved to the Trash and publish them after.
void Scanner::dropTrashedDuringScan(std::vector<BinaryHit>& newHits,
                                    std::vector<PlacedHit>& placed) const {
    if (trashedDuringScan_.empty()) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < newHits.size(); ++i) {
        const bool trashed = std::any_of(
            trashedDuringScan_.begin(), trashedDuringScan_.end(),
            [&](const std::string& moved) { return isAtOrUnder(newHits[i].path, moved); });
        if (trashed) continue;
        if (kept != i) {
            newHits[kept] = std::move(newHits[i]);
            placed[kept] = std::move(placed[i]);
        }
        ++kept;
    }
    newHits.resize(kept);
    placed.resize(kept);
}

// A stopped walk has seen part of the files only, so the record keeps what the previous one
// knew of the others; fingerprints of files that changed since match nothing and do no harm.
void Scanner::publishFinish(PlainFileRecord plainFiles, bool complete) {
    plainFiles_ = std::make_shared<const PlainFileRecord>(
        complete || !plainFiles_ ? std::move(plainFiles) : plainFiles_->unitedWith(plainFiles));
    savePlainFiles();
    notify(ScannerField::allHits);
    if (rowsStale_) {
        regroup();
    } else {
        notify(ScannerField::groups);  // the closing batch brought the rows up to date
    }
    scanning_ = false;
    notify(ScannerField::scanning);
    currentPath_.clear();
    notify(ScannerField::currentPath);
    lastScanDate_ = nowSinceReferenceDate();
    notify(ScannerField::lastScanDate);
    walkPublishing_ = false;
    trashedDuringScan_.clear();
    saveCache();
    rebuildBundleIndex();
    lookupMissingSignatures();
}

}  // namespace morvane
