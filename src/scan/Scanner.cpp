#include "scan/Scanner.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "model/Time.hpp"
#include "removal/TrashMoves.hpp"
#include "scan/ParallelSignatureLookup.hpp"
#include "scan/SignatureLookup.hpp"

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

}  // namespace

Scanner::Scanner(MainQueue& mainQueue, ScannerSettings settings)
    : mainQueue_(mainQueue),
      settings_(std::move(settings)),
      bundleIndex_(settings_.bundleInfo, settings_.startThread),
      signatures_(mainQueue_, lane_, settings_.backgroundCopySignatures,
                  [this](bool appleFlagsChanged) {
                      if (appleFlagsChanged) results_.markStale();
                      notify(ScannerField::signatures);
                  }),
      results_(mainQueue_, lane_, signatures_,
               {.backgroundRegroupHits = settings_.backgroundRegroupHits,
                .findUnsigned = bool(settings_.signInfoLookup)},
               settings_.intelOnly, [this] { notify(ScannerField::groups); }),
      cache_({.file = settings_.cacheFile,
              .codingThreads = settings_.cacheCodingThreads,
              .backgroundLoadBytes = settings_.backgroundLoadBytes,
              .seedsFirstScan = settings_.cacheSeedsFirstScan}),
      walks_(mainQueue_, *this,
             {.walkThreads = settings_.walkThreads,
              .cacheCodingThreads = settings_.cacheCodingThreads,
              .startThread = settings_.startThread,
              .holdWalk = settings_.holdWalk,
              .copyRoots = bool(settings_.signInfoLookup),
              .signatures = signatures_.published(),
              .noThread = [this] { report(scanThreadFailure); }}),
      trashRuns_(mainQueue_, settings_.trash, settings_.startThread,
                 [this](std::vector<std::string> moved, std::function<void()> then) {
                     finishTrashRun(std::move(moved), std::move(then));
                 }) {
    if (settings_.migration) migrateFromPredecessor(*settings_.migration);
    cache_.load(mainQueue_, lane_,
                [this](std::optional<ScanFile> file) { publishLoad(std::move(file)); });
}

// A run whose result did not reach the main thread in time is applied to the saved state only:
// nobody hears of it any more.
Scanner::~Scanner() {
    if (const auto moved = trashRuns_.joinAll(); !moved.empty()) {
        results_.dropHitsUnder(moved);
        saveCache();
    }
    if (!settings_.closingLane) return;
    // The rest of the Scanner is small, or stops and is joined at once.
    struct LeftBehind {
        RowIndex rows;
        std::shared_ptr<SignatureMap> signatures;
        HitList hits;
        std::unique_ptr<CacheWriter> writer;  // first to go: it writes the last save
    };
    auto left = std::make_shared<LeftBehind>(LeftBehind{
        results_.takeRows(), signatures_.release(), results_.takeHits(), cache_.releaseWriter()});
    settings_.closingLane->run([left = std::move(left)]() mutable { left.reset(); });
}

void Scanner::startScan(std::vector<std::string> roots) {
    if (scanning_) return;
    if (cache_.loading()) {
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
    results_.forgetRootsOnDisk();
    walks_.beginPublishing();
    HitList previous = results_.takeHits();
    auto seedFile = cache_.takeSeed();
    // Without a cache the record would not be kept, so no file is fingerprinted.
    const auto settled = cache_.enabled() ? settledBefore(settings_.stampGranularity) : 0;
    notify(ScannerField::allHits);
    results_.rebuildNow();  // of no hits
    walks_.start({.roots = lastRoots_,
                  .previous = std::move(previous),
                  .seedFile = std::move(seedFile),
                  .plainFiles = cache_.plainFiles(),
                  .settledBefore = settled});
}

// Posted, so that no report reaches the owner while it is still making the Scanner.
void Scanner::report(std::string_view problem) const {
    if (!settings_.reportProblem) return;
    mainQueue_.post([report = settings_.reportProblem, alive = std::weak_ptr<int>(alive_),
                     message = std::string(problem)] {
        if (!alive.expired()) report(message);
    });
}

void Scanner::stopScan() {
    walks_.stop();
    scanAfterLoad_.reset();
    scanning_ = false;
    notify(ScannerField::scanning);
    saveCache();
}

void Scanner::setIntelOnly(bool intelOnly) {
    results_.setIntelOnly(intelOnly);
    notify(ScannerField::intelOnly);
    results_.regroupThen([this] { lookupMissingSignatures(); });
}

void Scanner::lookupMissingSignatures() {
    if (!settings_.signInfoLookup) return;
    auto missing = results_.takeUnsignedRoots();
    if (!missing) {
        lookUpSignatures(missingSignatureRoots(groups(), signatures()));
        return;
    }
    const bool signaturesChanged = missing->version() != signatures_.version();
    auto roots = std::move(*missing).take();
    // Signatures only gain entries, so the roots looked up since are all that can have left.
    if (signaturesChanged)
        std::erase_if(roots,
                      [this](const std::string& root) { return signatures().contains(root); });
    lookUpSignatures(std::move(roots));
}

void Scanner::lookUpSignatures(std::vector<std::string> roots) {
    if (roots.empty()) return;
    const auto run = nextLookup_++;
    auto publish = [this, run, alive = std::weak_ptr<int>(alive_)](SignatureMap&& lookedUp,
                                                                   bool finished) {
        if (alive.expired()) return;
        if (!finished) {
            signatures_.merge(std::move(lookedUp), {});
            return;
        }
        signatures_.merge(std::move(lookedUp), [this, run] {
            lookups_.erase(run);  // its thread has nothing left to do but end
            if (results_.stale() || results_.rebuilding()) {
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

// Roots found unsigned before are no guide to a loaded map.
void Scanner::replaceSignatures(SignatureMap signatures) {
    signatures_.replace(std::move(signatures));
    results_.forgetUnsignedRoots();
    notify(ScannerField::signatures);
}

bool Scanner::isAppleSigned(const std::string& root) const {
    return morvane::isAppleSigned(signatures(), root);
}

void Scanner::saveCache() const {
    cache_.save([this] {
        return CacheSnapshot{lastScanDate_.value_or(nowSinceReferenceDate()), lastRoots_, allHits(),
                             signatures_.shared()};
    });
}

void Scanner::publishLoad(std::optional<ScanFile> file) {
    const bool saveWaited = cache_.endLoading();
    if (!file) {
        if (saveWaited) saveCache();
        startScanAfterLoad();
        return;
    }
    results_.forgetRootsOnDisk();
    results_.setHits(HitList(std::move(file->hits)));
    notify(ScannerField::allHits);
    lastRoots_ = std::move(file->roots);
    notify(ScannerField::lastRoots);
    lastScanDate_ = file->date;
    notify(ScannerField::lastScanDate);
    replaceSignatures(std::move(file->signatures));
    if (saveWaited) saveCache();
    results_.regroupThen([this] {
        rebuildBundleIndex();
        lookupMissingSignatures();
        startScanAfterLoad();
    });
}

namespace {

// True when merging `lookedUp` into `current` would leave it as it is.
bool holdsAll(const SignatureMap& current, const SignatureMap& lookedUp) {
    return std::all_of(lookedUp.begin(), lookedUp.end(), [&](const auto& entry) {
        const auto found = current.find(entry.first);
        return found != current.end() && found->second == entry.second;
    });
}

}  // namespace

// The roots of the rows the cache would have made that lack a signature are worked out from its
// hits on the lane, without making the rows, and looked up as a loaded cache would have them; the
// scan goes on meanwhile.
void Scanner::publishSeed(std::optional<ReadCacheFile> read, HitList hits) {
    if (!read) {
        finishSeed({});
        return;
    }
    ScanFile& file = read->file;
    // The file's own text serves the closing save only while the state is all it holds.
    const bool asInFile = file.roots == lastRoots_ && holdsAll(file.signatures, signatures());
    mergeSignatures(file.signatures, signatures());  // entries looked up since are newer
    replaceSignatures(std::move(file.signatures));
    lastScanDate_ = file.date;
    notify(ScannerField::lastScanDate);
    // A rescan mostly finds what the cache holds: its closing save is written ahead.
    cache_.expect(CacheSnapshot{file.date, lastRoots_, hits, signatures_.shared(),
                                asInFile ? std::move(read->text) : std::nullopt});
    if (!settings_.signInfoLookup) {
        finishSeed({});
        return;
    }
    lane_.run([hits = std::move(hits), intelOnly = intelOnly(), signatures = signatures_.shared(),
               queue = &mainQueue_, scanner = this, alive = std::weak_ptr<int>(alive_)] {
        queue->post([scanner, alive,
                     missing = missingSignatureRoots(hits, intelOnly, *signatures)]() mutable {
            if (!alive.expired()) scanner->finishSeed(std::move(missing));
        });
    });
}

void Scanner::finishSeed(std::vector<std::string> missingSignatures) {
    const bool saveWaited = cache_.endLoading();
    std::erase_if(missingSignatures,
                  [this](const std::string& root) { return signatures().contains(root); });
    lookUpSignatures(std::move(missingSignatures));
    if (saveWaited) saveCache();
    startScanAfterLoad();
}

void Scanner::startScanAfterLoad() {
    if (!scanAfterLoad_) return;
    auto roots = std::move(*scanAfterLoad_);
    scanAfterLoad_.reset();
    startScan(std::move(roots));
}

void Scanner::rebuildBundleIndex() {
    if (settings_.bundleInfo) bundleIndex_.rebuild(allHits());
}

std::vector<std::string> Scanner::deletableRoots(const std::set<std::string>& roots) const {
    return morvane::deletableRoots(groups(), roots, signatures());
}

void Scanner::trashInBackground(TrashWork work, std::function<void()> then) {
    trashRuns_.run(std::move(work), std::move(then));
}

void Scanner::noteRootsOnDisk(const std::map<std::string, bool>& holdsArm64) {
    results_.noteRootsOnDisk(holdsArm64);
}

// The kept hits make one new block, as blocks are shared and never change. The rows are rebuilt
// once for the whole run, in the background when they are many.
void Scanner::finishTrashRun(std::vector<std::string> moved, std::function<void()> then) {
    if (moved.empty()) {
        if (then) then();
        return;
    }
    walks_.noteTrashed(moved);
    results_.dropHitsUnder(moved);
    notify(ScannerField::allHits);
    saveCache();
    results_.regroupThen(std::move(then));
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
// their block and the rows their roots. Hits trashed meanwhile are kept out.
void Scanner::publishBatch(std::shared_ptr<PreparedBatch> batch, std::int64_t examined) {
    batch = walks_.withoutTrashed(std::move(batch));
    results_.appendHits(batch->block);
    notify(ScannerField::allHits);
    scannedCount_ = examined;
    notify(ScannerField::scannedCount);
    results_.fileBatch(std::move(*batch));
}

void Scanner::publishFinish(std::shared_ptr<const PlainFileRecord> plainFiles, bool complete) {
    cache_.updatePlainFiles(std::move(plainFiles), complete);
    notify(ScannerField::allHits);
    if (results_.stale()) {
        results_.regroupThen([this] { publishScanEnd(); });
    } else if (results_.rebuilding()) {
        results_.afterRebuild([this] { publishScanEnd(); });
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
    walks_.endPublishing();
    saveCache();
    rebuildBundleIndex();
    lookupMissingSignatures();
}

}  // namespace morvane
