#include "scan/ResultsStore.hpp"

#include <utility>

#include "removal/TrashMoves.hpp"

namespace morvane {

ResultsStore::ResultsStore(MainQueue& mainQueue, BackgroundLane& lane,
                           const SignatureStore& signatures, Settings settings, bool intelOnly,
                           std::function<void()> rowsPublished)
    : mainQueue_(mainQueue),
      lane_(lane),
      signatures_(signatures),
      settings_(settings),
      rowsPublished_(std::move(rowsPublished)),
      intelOnly_(intelOnly) {}

void ResultsStore::dropHitsUnder(const std::vector<std::string>& moved) {
    hits_ = withoutHitsUnder(hits_, moved);
}

void ResultsStore::regroupThen(std::function<void()> then) {
    if (then) afterRegroup_.push_back(std::move(then));
    if (!regroupPending_ && hits_.size() < settings_.backgroundRegroupHits) {
        rebuildNow();
        return;
    }
    stale_ = false;
    regroupPending_ = true;
    appendedSinceRegroup_.clear();
    const auto generation = ++regroupGeneration_;
    lane_.run([hits = hits_, intelOnly = intelOnly_, signatures = signatures_.shared(),
               version = signatures_.version(), findUnsigned = settings_.findUnsigned, generation,
               queue = &mainQueue_, store = this, alive = std::weak_ptr<int>(alive_)]() mutable {
        RowIndex rows;
        rows.rebuild(hits, intelOnly, *signatures);
        // New rows take their places here rather than at the first read.
        const auto& groups = rows.rows();
        std::optional<UnsignedRoots> unsignedRoots;
        if (findUnsigned) unsignedRoots = UnsignedRoots::of(groups, *signatures, version);
        hits = {};  // let go before the main thread hears of it
        signatures.reset();
        queue->post([store, alive, generation, rows = std::move(rows),
                     unsignedRoots = std::move(unsignedRoots)]() mutable {
            if (!alive.expired())
                store->publishRegroup(generation, std::move(rows), std::move(unsignedRoots));
        });
    });
}

void ResultsStore::rebuildNow() {
    RowIndex rows;
    rows.rebuild(hits_, intelOnly_, signatures_.map());
    replaceRows(std::move(rows));
    forgetUnsignedRoots();  // at a scan's start, no rows: their roots are found as they come
    stale_ = false;
    ++regroupGeneration_;
    appendedSinceRegroup_.clear();
    finishRegroup();
}

void ResultsStore::forgetUnsignedRoots() {
    unsignedRoots_.reset();
    if (settings_.findUnsigned && rows_.rows().empty())
        unsignedRoots_.emplace(signatures_.version());
}

void ResultsStore::publishRegroup(std::uint64_t generation, RowIndex rows,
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
void ResultsStore::replaceRows(RowIndex rows) {
    auto old = std::make_shared<RowIndex>(std::exchange(rows_, std::move(rows)));
    unsignedRoots_.reset();
    lane_.run([old = std::move(old)]() mutable { old.reset(); });
    markArm64OnDisk();
}

void ResultsStore::markArm64OnDisk() {
    for (const auto& root : arm64OnDisk_) rows_.markHoldsArm64(root, signatures_.map());
}

// The unsigned roots, while known in full, gain those of the rows the batch makes.
void ResultsStore::appendToRows(PreparedBatch batch) {
    UnsignedRoots* unsignedRoots = unsignedRoots_ ? &*unsignedRoots_ : nullptr;
    rows_.append(std::move(batch), intelOnly_, {signatures_.map(), signatures_.version()},
                 unsignedRoots);
    if (unsignedRoots && !unsignedRoots->complete()) unsignedRoots_.reset();
    markArm64OnDisk();
}

void ResultsStore::finishRegroup() {
    regroupPending_ = false;
    rowsPublished_();
    auto waiting = std::move(afterRegroup_);
    afterRegroup_.clear();
    for (const auto& then : waiting) then();
}

// The batch's roots join the rows to the same result a full regroup would give, without a look at
// each hit. The rebuild under way needs the batch again when it is published.
void ResultsStore::fileBatch(PreparedBatch batch) {
    if (stale_) {
        regroup();
        return;
    }
    if (regroupPending_) appendedSinceRegroup_.push_back(batch);
    appendToRows(std::move(batch));
    rowsPublished_();
}

// A root that no longer holds arm64 code needs its row rebuilt from its hits; one that now does is
// marked in place.
void ResultsStore::noteRootsOnDisk(const std::map<std::string, bool>& holdsArm64) {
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
    rowsPublished_();
}

}  // namespace morvane
