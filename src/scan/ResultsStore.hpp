#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/BundleGroup.hpp"
#include "model/HitList.hpp"
#include "platform/MainQueue.hpp"
#include "scan/BackgroundLane.hpp"
#include "scan/PreparedBatch.hpp"
#include "scan/RowIndex.hpp"
#include "scan/SignatureStore.hpp"
#include "scan/UnsignedRoots.hpp"

namespace morvane {

// Every hit and the rows built from them, with the intelOnly switch and the signatures. Lives on
// the main thread. A rebuild of many hits runs on the background lane: only the newest one asked
// for is published; batches that come meanwhile are added to it, and the work waiting on it runs
// after its publication.
class ResultsStore {
  public:
    struct Settings {
        std::size_t backgroundRegroupHits = 0;  // fewer hits are rebuilt at once
        bool findUnsigned = false;              // keep the unsigned roots of the rows as they grow
    };

    // `rowsPublished` is told after every publication of the rows.
    ResultsStore(MainQueue& mainQueue, BackgroundLane& lane, const SignatureStore& signatures,
                 Settings settings, bool intelOnly, std::function<void()> rowsPublished);
    ResultsStore(const ResultsStore&) = delete;
    ResultsStore& operator=(const ResultsStore&) = delete;

    // Its blocks are shared with the rows, with saves and with rebuilds under way.
    [[nodiscard]] const HitList& hits() const { return hits_; }
    [[nodiscard]] const std::vector<BundleGroup>& rows() const { return rows_.rows(); }
    [[nodiscard]] bool intelOnly() const { return intelOnly_; }
    // True while a rebuild is being prepared in the background.
    [[nodiscard]] bool rebuilding() const { return regroupPending_; }
    // True when the signatures changed an Apple flag since the rows were built.
    [[nodiscard]] bool stale() const { return stale_; }

    void setIntelOnly(bool intelOnly) { intelOnly_ = intelOnly; }
    void markStale() { stale_ = true; }
    void setHits(HitList hits) { hits_ = std::move(hits); }
    [[nodiscard]] HitList takeHits() { return std::exchange(hits_, {}); }
    // The hits at or under any of `moved` leave the list; the rows follow at the next rebuild.
    void dropHitsUnder(const std::vector<std::string>& moved);
    void appendHits(const SharedHitBlock& block) { hits_.append(block); }

    // Rebuilds the rows from the hits, intelOnly and the signatures, at once for small lists, then
    // runs `then` (which may be empty).
    void regroupThen(std::function<void()> then);
    void regroup() { regroupThen({}); }
    // Rebuilds the rows here and now; supersedes a rebuild under way, and what waits on it runs.
    void rebuildNow();
    // Runs `then` once the rebuild under way is published.
    void afterRebuild(std::function<void()> then) { afterRegroup_.push_back(std::move(then)); }
    // Files a batch of the walk into the rows, or rebuilds them when they are stale.
    void fileBatch(PreparedBatch batch);

    // The roots of the rows without a signature when they were checked, while known in full.
    [[nodiscard]] std::optional<UnsignedRoots> takeUnsignedRoots() {
        return std::exchange(unsignedRoots_, std::nullopt);
    }
    // For signatures of another origin: the unsigned roots are unknown from now on, unless there
    // are no rows yet (a cache seeding a scan): the batches' new rows are then all they can gain.
    void forgetUnsignedRoots();

    // The disk's word on which roots hold arm64 code (see ScannerTrash::noteRootsOnDisk).
    void noteRootsOnDisk(const std::map<std::string, bool>& holdsArm64);
    // A scan or a cache load records the disk anew.
    void forgetRootsOnDisk() { arm64OnDisk_.clear(); }

    // For whoever frees them when the Scanner goes.
    [[nodiscard]] RowIndex takeRows() { return std::move(rows_); }

  private:
    void publishRegroup(std::uint64_t generation, RowIndex rows,
                        std::optional<UnsignedRoots> unsignedRoots);
    void replaceRows(RowIndex rows);
    void markArm64OnDisk();
    void appendToRows(PreparedBatch batch);
    void finishRegroup();

    MainQueue& mainQueue_;
    BackgroundLane& lane_;
    const SignatureStore& signatures_;
    Settings settings_;
    std::function<void()> rowsPublished_;

    HitList hits_;
    RowIndex rows_;
    bool intelOnly_ = true;
    // Roots the disk showed holding arm64 code when read whole; every rebuild of the rows keeps
    // them.
    std::set<std::string> arm64OnDisk_;
    bool stale_ = false;
    bool regroupPending_ = false;
    std::uint64_t regroupGeneration_ = 0;
    std::vector<PreparedBatch> appendedSinceRegroup_;
    std::vector<std::function<void()>> afterRegroup_;
    // Of the rows as the lane rebuilt them, or as a scan's batches made them from none, so the next
    // lookup need not go through every row; none once the rows have changed otherwise, or the
    // signatures were replaced since.
    std::optional<UnsignedRoots> unsignedRoots_;
    // Posted work checks this before touching a store that may have gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace morvane
