#include "scan/Scanner.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <utility>

#include "export/CsvText.hpp"
#include "model/Time.hpp"
#include "platform/ThreadPriority.hpp"
#include "platform/WholeFile.hpp"
#include "removal/TrashMoves.hpp"
#include "scan/CacheLocation.hpp"
#include "scan/HeldWalk.hpp"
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

// Stands in for the Trash of a Scanner made without one: every move fails and says why.
class NoTrash final : public Trash {
  public:
    std::optional<std::string> moveToTrash(const std::string&) override {
        return std::string(trashUnavailable);
    }
};

std::uintmax_t fileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

}  // namespace

// Runs on the scan thread and hands each publication to the main thread.
class Scanner::PostingSink final : public WalkSink {
  public:
    PostingSink(Scanner& scanner, std::uint64_t generation)
        : scanner_(scanner),
          alive_(scanner.alive_),
          generation_(generation),
          copyRoots_(bool(scanner.settings_.signInfoLookup)) {}

    void progress(const std::string& path, std::int64_t examined, std::int64_t found) override {
        post([path, examined, found](Scanner& scanner) {
            scanner.publishProgress(path, examined, found);
        });
    }
    // The hits are grouped by root here, off the main thread, which then files whole roots; the
    // roots of the rows they make, when signatures are looked up, join the unsigned ones there
    // without a copy.
    void batch(std::vector<BinaryHit> newHits, std::int64_t examined) override {
        auto prepared = std::make_shared<PreparedBatch>(
            prepareBatch(std::make_shared<const HitBlock>(std::move(newHits)), copyRoots_));
        post([prepared = std::move(prepared), examined](Scanner& scanner) mutable {
            scanner.publishBatch(std::move(prepared), examined);
        });
    }
    void plainFiles(std::shared_ptr<const PlainFileRecord> record, bool complete) override {
        plainFiles_ = std::move(record);
        complete_ = complete;
    }
    // Hands the cache's signatures and date to the main thread before any publication of the
    // walk, and keeps its hits for the walk to reuse.
    HitList seed(std::optional<ScanFile> file) {
        HitList hits(file ? std::move(file->hits) : std::vector<BinaryHit>{});
        scanner_.mainQueue_.post(
            [scanner = &scanner_, alive = alive_, file = std::move(file), hits]() mutable {
                if (!alive.expired()) scanner->publishSeed(std::move(file), std::move(hits));
            });
        return hits;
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
    bool copyRoots_;
    std::shared_ptr<const PlainFileRecord> plainFiles_;
    bool complete_ = false;
};

Scanner::Scanner(MainQueue& mainQueue, ScannerSettings settings)
    : mainQueue_(mainQueue),
      settings_(std::move(settings)),
      bundleIndex_(settings_.bundleInfo, settings_.startThread) {
    intelOnly_ = settings_.intelOnly;
    if (!settings_.trash) {
        noTrash_ = std::make_unique<NoTrash>();
        settings_.trash = noTrash_.get();
    }
    if (settings_.cacheFile)
        writer_ = std::make_unique<CacheWriter>(*settings_.cacheFile, settings_.cacheCodingThreads);
    if (settings_.migration) migrateFromPredecessor(*settings_.migration);
    loadCache();
}

Scanner::~Scanner() {
    joinTrashRuns();
    if (!settings_.closingLane) return;
    // The rest of the Scanner is small, or stops and is joined at once.
    struct LeftBehind {
        RowIndex rows;
        std::shared_ptr<SignatureMap> signatures;
        HitList hits;
        std::unique_ptr<CacheWriter> writer;  // first to go: it writes the last save
    };
    auto left = std::make_shared<LeftBehind>(LeftBehind{std::move(rows_), std::move(signatures_),
                                                        std::move(allHits_), std::move(writer_)});
    settings_.closingLane->run([left = std::move(left)]() mutable { left.reset(); });
}

// A run whose result did not reach the main thread in time is applied to the saved state only:
// nobody hears of it any more.
void Scanner::joinTrashRuns() {
    std::vector<std::string> moved;
    for (auto& run : trashRuns_) {
        if (run->thread) run->thread->join();
        if (!run->finished) moved.insert(moved.end(), run->moved.begin(), run->moved.end());
    }
    trashRuns_.clear();
    if (moved.empty()) return;
    allHits_ = withoutHitsUnder(allHits_, moved);
    saveCache();
}

void Scanner::startScan(std::vector<std::string> roots) {
    if (scanning_) return;
    if (loading_) {
        scanAfterLoad_ = std::move(roots);
        return;
    }
    scanning_ = true;
    notify(ScannerField::scanning);
    scannedCount_ = 0;
    foundCount_ = 0;
    notify(ScannerField::scannedCount);
    currentPath_.clear();
    notify(ScannerField::currentPath);
    lastRoots_ = std::move(roots);
    notify(ScannerField::lastRoots);
    arm64OnDisk_.clear();
    trashedDuringScan_.clear();
    walkPublishing_ = true;
    HitList previous = std::exchange(allHits_, {});
    std::optional<std::string> seedFile;
    if (std::exchange(seedPending_, false)) {
        seedFile = settings_.cacheFile;
        loading_ = true;  // saves wait for the cache's signatures
    }
    // Without a cache the record would not be kept, so no file is fingerprinted.
    const auto settled = settings_.cacheFile ? settledBefore(settings_.stampGranularity) : 0;
    notify(ScannerField::allHits);
    rebuildNow();  // of no hits

    const auto generation = ++scanGeneration_;
    retireTask();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto sink = std::make_shared<PostingSink>(*this, generation);
    auto thread = settings_.startThread(
        [sink, roots = lastRoots_, previous = std::move(previous), seedFile,
         plainFiles = plainFiles_, settled, threads = settings_.walkThreads,
         codingThreads = settings_.cacheCodingThreads, startThread = settings_.startThread,
         hold = settings_.holdWalk, ended](std::stop_token stop) mutable {
            lowerCurrentThreadPriority();
            if (seedFile) previous = sink->seed(readCacheFile(*seedFile, codingThreads));
            // Indexed here, so the main thread never touches each previous hit.
            const ScanMemory memory{PreviousHits(previous), plainFiles, settled};
            if (hold) {
                HeldWalkSink held(*sink, stop);
                walkRoots(roots, memory, std::move(stop), held, threads, startThread);
            } else {
                walkRoots(roots, memory, std::move(stop), *sink, threads, startThread);
            }
            *ended = true;
        });
    if (!thread) {
        report(scanThreadFailure);
        if (seedFile) (void)sink->seed(readCacheFile(*seedFile));
        // The closing publications of a walk that found nothing, as a stopped one makes them.
        sink->batch({}, 0);
        sink->plainFiles(std::make_shared<const PlainFileRecord>(), false);
        sink->finish();
        return;
    }
    task_ = ScanTask{std::move(*thread), ended};
}

// Posted, so that no report reaches the owner while it is still making the Scanner.
void Scanner::report(std::string_view problem) const {
    if (!settings_.reportProblem) return;
    mainQueue_.post([report = settings_.reportProblem, alive = std::weak_ptr<int>(alive_),
                     message = std::string(problem)] {
        if (!alive.expired()) report(message);
    });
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
    scanAfterLoad_.reset();
    scanning_ = false;
    notify(ScannerField::scanning);
    saveCache();
}

void Scanner::setIntelOnly(bool intelOnly) {
    intelOnly_ = intelOnly;
    notify(ScannerField::intelOnly);
    regroupThen([this] { lookupMissingSignatures(); });
}

void Scanner::lookupMissingSignatures() {
    if (!settings_.signInfoLookup) return;
    auto missing = std::exchange(unsignedRoots_, std::nullopt);
    if (!missing) {
        lookUpSignatures(missingSignatureRoots(groups(), *signatures_));
        return;
    }
    const bool signaturesChanged = missing->version() != signaturesVersion_;
    auto roots = std::move(*missing).take();
    // Signatures only gain entries, so the roots looked up since are all that can have left.
    if (signaturesChanged)
        std::erase_if(roots,
                      [this](const std::string& root) { return signatures_->contains(root); });
    lookUpSignatures(std::move(roots));
}

void Scanner::lookUpSignatures(std::vector<std::string> roots) {
    if (roots.empty()) return;
    const auto run = nextLookup_++;
    auto publish = [this, run, alive = std::weak_ptr<int>(alive_)](const SignatureMap& lookedUp,
                                                                   bool finished) {
        if (alive.expired()) return;
        if (!finished) {
            mergeLookedUp(lookedUp, {});
            return;
        }
        mergeLookedUp(lookedUp, [this, run] {
            lookups_.erase(run);  // its thread has nothing left to do but end
            if (rowsStale_ || regroupPending_) {
                regroup();
            } else {
                notify(ScannerField::groups);  // a rebuild would give the same rows
            }
            saveCache();
        });
    };
    auto thread = settings_.signatureThreads == 1
                      ? startSignatureLookup(std::move(roots), settings_.signInfoLookup, mainQueue_,
                                             publish, settings_.startThread)
                      : startParallelSignatureLookup(
                            std::move(roots), settings_.signInfoLookup, mainQueue_, publish,
                            settings_.signatureThreads, settings_.startThread);
    if (!thread) {
        report(lookupThreadFailure);
        // The closing publication of a run that looked nothing up.
        mainQueue_.post([publish] { publish({}, true); });
        return;
    }
    lookups_.emplace(run, std::move(*thread));
}

void Scanner::regroup() { regroupThen({}); }

void Scanner::regroupThen(std::function<void()> then) {
    if (then) afterRegroup_.push_back(std::move(then));
    if (!regroupPending_ && allHits_.size() < settings_.backgroundRegroupHits) {
        rebuildNow();
        return;
    }
    rowsStale_ = false;
    regroupPending_ = true;
    appendedSinceRegroup_.clear();
    const auto generation = ++regroupGeneration_;
    lane_.run([hits = allHits_, intelOnly = intelOnly_, signatures = sharedSignatures(),
               version = signaturesVersion_, findUnsigned = bool(settings_.signInfoLookup),
               generation, queue = &mainQueue_, scanner = this,
               alive = std::weak_ptr<int>(alive_)]() mutable {
        RowIndex rows;
        rows.rebuild(hits, intelOnly, *signatures);
        // New rows take their places here rather than at the first read.
        const auto& groups = rows.rows();
        std::optional<UnsignedRoots> unsignedRoots;
        if (findUnsigned) unsignedRoots = UnsignedRoots::of(groups, *signatures, version);
        hits = {};  // let go before the main thread hears of it
        signatures.reset();
        queue->post([scanner, alive, generation, rows = std::move(rows),
                     unsignedRoots = std::move(unsignedRoots)]() mutable {
            if (!alive.expired())
                scanner->publishRegroup(generation, std::move(rows), std::move(unsignedRoots));
        });
    });
}

// Also supersedes a rebuild under way: what waits on it runs now.
void Scanner::rebuildNow() {
    RowIndex rows;
    rows.rebuild(allHits_, intelOnly_, *signatures_);
    replaceRows(std::move(rows));
    // No rows (a scan's start): the batches' new rows are all the unsigned roots can gain.
    if (settings_.signInfoLookup && groups().empty()) unsignedRoots_.emplace(signaturesVersion_);
    rowsStale_ = false;
    ++regroupGeneration_;
    appendedSinceRegroup_.clear();
    finishRegroup();
}

void Scanner::publishRegroup(std::uint64_t generation, RowIndex rows,
                             std::optional<UnsignedRoots> unsignedRoots) {
    if (generation != regroupGeneration_) return;  // superseded
    replaceRows(std::move(rows));
    unsignedRoots_ = std::move(unsignedRoots);
    // Batches that came meanwhile bring roots the lane did not see.
    for (auto& batch : appendedSinceRegroup_) appendToRows(std::move(batch));
    appendedSinceRegroup_.clear();
    finishRegroup();
}

// Freeing the rows of a large list takes the main thread tens of milliseconds, so they are let go
// on the lane, behind the work already handed to it.
void Scanner::replaceRows(RowIndex rows) {
    auto old = std::make_shared<RowIndex>(std::exchange(rows_, std::move(rows)));
    unsignedRoots_.reset();
    lane_.run([old = std::move(old)]() mutable { old.reset(); });
    markArm64OnDisk();
}

void Scanner::markArm64OnDisk() {
    for (const auto& root : arm64OnDisk_) rows_.markHoldsArm64(root, *signatures_);
}

// The unsigned roots, while known in full, gain those of the rows the batch makes.
void Scanner::appendToRows(PreparedBatch batch) {
    UnsignedRoots* unsignedRoots = unsignedRoots_ ? &*unsignedRoots_ : nullptr;
    rows_.append(std::move(batch), intelOnly_, *signatures_, unsignedRoots);
    if (unsignedRoots && !unsignedRoots->complete()) unsignedRoots_.reset();
    markArm64OnDisk();
}

void Scanner::finishRegroup() {
    regroupPending_ = false;
    notify(ScannerField::groups);
    auto waiting = std::move(afterRegroup_);
    afterRegroup_.clear();
    for (const auto& then : waiting) then();
}

void Scanner::replaceHits(HitList hits) {
    allHits_ = std::move(hits);
    notify(ScannerField::allHits);
}

// Shared with saves and rebuilds under way, so they take it without a copy; a change while one of
// them still reads it changes a copy. The count is read through a weak pointer's lock, an
// acquiring step (use_count() alone is a relaxed read), so the reads of a holder that let go of it
// on its own thread happen before a change made in place.
SignatureMap& Scanner::changeSignatures() {
    ++signaturesVersion_;
    if (signaturesShared()) signatures_ = std::make_shared<SignatureMap>(*signatures_);
    return *signatures_;
}

bool Scanner::signaturesShared() const {
    return std::weak_ptr<const SignatureMap>(signatures_).lock().use_count() > 2;
}

std::shared_ptr<const SignatureMap> Scanner::sharedSignatures() const { return signatures_; }

// A loaded map may lack entries of the one it replaces: roots found unsigned before are no guide.
void Scanner::replaceSignatures(SignatureMap signatures) {
    signatures_ = std::make_shared<SignatureMap>(std::move(signatures));
    ++signaturesVersion_;
    unsignedRoots_.reset();
    notify(ScannerField::signatures);
}

// Many signatures shared with a save or a rebuild under way are copied on the lane: the copy
// would hold the main thread longer than a frame. Lookups published meanwhile wait for it, in
// order, with what follows them (`then`, which may be empty).
void Scanner::mergeLookedUp(SignatureMap lookedUp, std::function<void()> then) {
    const bool copying = !waitingForCopy_.empty();
    const bool copyHere =
        !signaturesShared() || signatures_->size() < settings_.backgroundCopySignatures;
    if (!copying && copyHere) {
        applyLookedUp(lookedUp);
        notify(ScannerField::signatures);
        if (then) then();
        return;
    }
    waitingForCopy_.push_back({std::move(lookedUp), std::move(then)});
    if (copying) return;
    lane_.run([base = sharedSignatures(), queue = &mainQueue_, scanner = this,
               alive = std::weak_ptr<int>(alive_)] {
        auto copy = std::make_shared<SignatureMap>(*base);
        queue->post([scanner, alive, base, copy = std::move(copy)]() mutable {
            if (!alive.expired()) scanner->adoptSignatureCopy(base, std::move(copy));
        });
    });
}

// Fixes follow new Apple flags at the next regroup; other entries change no row.
void Scanner::applyLookedUp(const SignatureMap& lookedUp) {
    if (changesAppleFlags(*signatures_, lookedUp)) rowsStale_ = true;
    mergeSignatures(changeSignatures(), lookedUp);
}

// Signatures replaced meanwhile (a cache load) are newer than the copy, which then goes unused.
// The lookups that waited are told as one change.
void Scanner::adoptSignatureCopy(const std::shared_ptr<const SignatureMap>& base,
                                 std::shared_ptr<SignatureMap> copy) {
    if (signatures_ == base) signatures_ = std::move(copy);
    auto waiting = std::move(waitingForCopy_);
    waitingForCopy_.clear();
    for (const auto& lookedUp : waiting) applyLookedUp(lookedUp.signatures);
    notify(ScannerField::signatures);
    for (const auto& lookedUp : waiting)
        if (lookedUp.then) lookedUp.then();
}

bool Scanner::isAppleSigned(const std::string& root) const {
    return morvane::isAppleSigned(*signatures_, root);
}

void Scanner::saveCache() const {
    if (!writer_) return;
    if (loading_) {
        saveAfterLoad_ = true;
        return;
    }
    writer_->save(CacheSnapshot{lastScanDate_.value_or(nowSinceReferenceDate()), lastRoots_,
                                allHits_, sharedSignatures()});
}

void Scanner::waitUntilSaved() const {
    if (writer_) writer_->waitUntilWritten();
}

// A record that is missing or not intact is no record: the next scan reads every file.
void Scanner::loadPlainFiles() {
    const auto bytes = readWholeFile(plainFileRecordPath(*settings_.cacheFile));
    if (!bytes) return;
    if (auto record = PlainFileRecord::decoded(*bytes))
        plainFiles_ = std::make_shared<const PlainFileRecord>(std::move(*record));
}

void Scanner::savePlainFiles() const {
    if (writer_ && plainFiles_) writer_->savePlainFiles(plainFiles_);
}

void Scanner::loadCache() {
    if (!settings_.cacheFile) return;
    loadPlainFiles();
    if (settings_.cacheSeedsFirstScan) {
        seedPending_ = true;
        return;
    }
    const std::string path = *settings_.cacheFile;
    if (fileSize(path) < settings_.backgroundLoadBytes) {
        publishLoad(readCacheFile(path));
        return;
    }
    loading_ = true;
    lane_.run([path, queue = &mainQueue_, scanner = this, alive = std::weak_ptr<int>(alive_)] {
        queue->post([scanner, alive, file = readCacheFile(path)]() mutable {
            if (!alive.expired()) scanner->publishLoad(std::move(file));
        });
    });
}

void Scanner::publishLoad(std::optional<ScanFile> file) {
    loading_ = false;
    if (!file) {
        if (std::exchange(saveAfterLoad_, false)) saveCache();
        startScanAfterLoad();
        return;
    }
    arm64OnDisk_.clear();
    replaceHits(HitList(std::move(file->hits)));
    lastRoots_ = std::move(file->roots);
    notify(ScannerField::lastRoots);
    lastScanDate_ = file->date;
    notify(ScannerField::lastScanDate);
    replaceSignatures(std::move(file->signatures));
    if (std::exchange(saveAfterLoad_, false)) saveCache();
    regroupThen([this] {
        rebuildBundleIndex();
        lookupMissingSignatures();
        startScanAfterLoad();
    });
}

// The rows the cache would have made are worked out on the lane, only to look up the signatures
// they lack, as a loaded cache would have; the scan goes on meanwhile.
void Scanner::publishSeed(std::optional<ScanFile> file, HitList hits) {
    if (!file) {
        finishSeed({});
        return;
    }
    mergeSignatures(file->signatures, *signatures_);  // entries looked up since are newer
    replaceSignatures(std::move(file->signatures));
    lastScanDate_ = file->date;
    notify(ScannerField::lastScanDate);
    // A rescan mostly finds what the cache holds: its closing save is written ahead.
    if (writer_) writer_->expect(CacheSnapshot{file->date, lastRoots_, hits, sharedSignatures()});
    if (!settings_.signInfoLookup) {
        finishSeed({});
        return;
    }
    lane_.run([hits = std::move(hits), intelOnly = intelOnly_, signatures = sharedSignatures(),
               queue = &mainQueue_, scanner = this, alive = std::weak_ptr<int>(alive_)] {
        RowIndex rows;
        rows.rebuild(hits, intelOnly, *signatures);
        queue->post(
            [scanner, alive, missing = missingSignatureRoots(rows.rows(), *signatures)]() mutable {
                if (!alive.expired()) scanner->finishSeed(std::move(missing));
            });
    });
}

void Scanner::finishSeed(std::vector<std::string> missingSignatures) {
    loading_ = false;
    std::erase_if(missingSignatures,
                  [this](const std::string& root) { return signatures_->contains(root); });
    lookUpSignatures(std::move(missingSignatures));
    if (std::exchange(saveAfterLoad_, false)) saveCache();
    startScanAfterLoad();
}

void Scanner::startScanAfterLoad() {
    if (!scanAfterLoad_) return;
    auto roots = std::move(*scanAfterLoad_);
    scanAfterLoad_.reset();
    startScan(std::move(roots));
}

void Scanner::rebuildBundleIndex() {
    if (settings_.bundleInfo) bundleIndex_.rebuild(allHits_);
}

std::string Scanner::csvText() const { return morvane::csvText(groups(), *signatures_); }

std::vector<std::string> Scanner::deletableRoots(const std::set<std::string>& roots) const {
    return morvane::deletableRoots(groups(), roots, *signatures_);
}

void Scanner::trashInBackground(TrashWork work, std::function<void()> then) {
    Trash& trash = *settings_.trash;
    auto run = std::make_shared<TrashRun>();
    auto move = [run, work = std::move(work), then = std::move(then), &trash, queue = &mainQueue_,
                 scanner = this, alive = std::weak_ptr<int>(alive_)]() mutable {
        run->moved = work(trash);
        queue->post([run, then = std::move(then), scanner, alive]() mutable {
            if (alive.expired()) return;
            run->finished = true;
            scanner->finishTrashRun(run->moved, std::move(then));
        });
    };
    trashRuns_.push_back(run);
    auto thread = settings_.startThread([move](std::stop_token) mutable { move(); });
    if (thread)
        run->thread = std::move(*thread);
    else
        move();
}

// A root that no longer holds arm64 code needs its row rebuilt from its hits; one that now does is
// marked in place.
void Scanner::noteRootsOnDisk(const std::map<std::string, bool>& holdsArm64) {
    bool lostArm64 = false;
    for (const auto& [root, arm64] : holdsArm64) {
        if (arm64)
            arm64OnDisk_.insert(root);
        else
            lostArm64 = arm64OnDisk_.erase(root) > 0 || lostArm64;
    }
    if (lostArm64) {
        regroup();
        return;
    }
    markArm64OnDisk();
    notify(ScannerField::groups);
}

// The kept hits make one new block, as blocks are shared and never change. The rows are rebuilt
// once for the whole run, in the background when they are many.
void Scanner::finishTrashRun(std::vector<std::string> moved, std::function<void()> then) {
    std::erase_if(trashRuns_, [](const auto& run) {
        if (!run->finished) return false;
        if (run->thread) run->thread->join();  // it has posted, its last act
        return true;
    });
    if (moved.empty()) {
        if (then) then();
        return;
    }
    rememberTrashed(moved);
    allHits_ = withoutHitsUnder(allHits_, moved);
    notify(ScannerField::allHits);
    saveCache();
    regroupThen(std::move(then));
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

// The walk sends only the hits found since its previous batch, grouped by root; the list gains
// their block and the rows their roots, to the same result a full regroup would give, without a
// look at each hit. Hits trashed meanwhile are kept out.
void Scanner::publishBatch(std::shared_ptr<PreparedBatch> batch, std::int64_t examined) {
    batch = withoutTrashedDuringScan(std::move(batch));
    allHits_.append(batch->block);
    notify(ScannerField::allHits);
    scannedCount_ = examined;
    notify(ScannerField::scannedCount);
    if (rowsStale_) {
        regroup();
        return;
    }
    // The rebuild under way needs the batch again when it is published; else the rows take it.
    if (regroupPending_) appendedSinceRegroup_.push_back(*batch);
    appendToRows(std::move(*batch));
    notify(ScannerField::groups);
}

// The walk may have found files before they were moved to the Trash and publish them after; only
// then is each hit looked at, and the batch prepared again without them.
std::shared_ptr<PreparedBatch> Scanner::withoutTrashedDuringScan(
    std::shared_ptr<PreparedBatch> batch) const {
    if (trashedDuringScan_.empty() || !batch->block) return batch;
    std::vector<BinaryHit> kept;
    for (const auto& hit : *batch->block) {
        const bool trashed =
            std::any_of(trashedDuringScan_.begin(), trashedDuringScan_.end(),
                        [&](const std::string& moved) { return isAtOrUnder(hit.path, moved); });
        if (!trashed) kept.push_back(hit);
    }
    if (kept.size() == batch->block->size()) return batch;
    return std::make_shared<PreparedBatch>(
        prepareBatch(std::make_shared<const HitBlock>(std::move(kept))));
}

// A stopped walk has seen part of the files only, so the record keeps what the previous one
// knew of the others; fingerprints of files that changed since match nothing and do no harm.
// The walk hands back the record it was given when it found exactly its files: nothing to write.
void Scanner::publishFinish(std::shared_ptr<const PlainFileRecord> plainFiles, bool complete) {
    if (plainFiles != plainFiles_) {
        plainFiles_ =
            complete || !plainFiles_
                ? std::move(plainFiles)
                : std::make_shared<const PlainFileRecord>(plainFiles_->unitedWith(*plainFiles));
        savePlainFiles();
    }
    notify(ScannerField::allHits);
    if (rowsStale_) {
        regroupThen([this] { publishScanEnd(); });
    } else if (regroupPending_) {
        afterRegroup_.emplace_back([this] { publishScanEnd(); });
    } else {
        notify(ScannerField::groups);  // the closing batch brought the rows up to date
        publishScanEnd();
    }
}

void Scanner::publishScanEnd() {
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
