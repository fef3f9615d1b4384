#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/BundleGroup.hpp"
#include "model/SignInfo.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Trash.hpp"
#include "removal/ScannerTrash.hpp"
#include "removal/TrashMoves.hpp"

namespace morvane::test {

// The Scanner's Trash operations over a fixed set of rows, built from the same free functions the
// Scanner uses: the moves run on a thread of their own and their result comes back through the
// main queue. Regrouping keeps the rows that still have a hit at or under their root.
class TrashingScanner final : public ScannerTrash {
  public:
    TrashingScanner(Trash& trash, MainQueue& queue, std::vector<BinaryHit> hits,
                    std::vector<BundleGroup> rows, SignatureMap signatures = {})
        : trash_(trash),
          queue_(queue),
          hits_(std::move(hits)),
          rows_(std::move(rows)),
          groups_(rows_),
          signatures_(std::move(signatures)) {}

    [[nodiscard]] std::vector<std::string> deletableRoots(
        const std::set<std::string>& roots) const override {
        return morvane::deletableRoots(groups_, roots, signatures_);
    }

    void trashInBackground(TrashWork work, std::function<void()> then) override {
        runs_.emplace_back([this, work = std::move(work), then = std::move(then)]() mutable {
            auto moved = work(trash_);
            queue_.post([this, moved = std::move(moved), then = std::move(then)] {
                if (!moved.empty()) {
                    const HitList kept = withoutHitsUnder(hits_, moved);
                    hits_.assign(kept.begin(), kept.end());
                    regroupAndSave();
                }
                then();
            });
        });
    }

    void noteRootsOnDisk(const std::map<std::string, bool>& holdsArm64) override {
        notedOnDisk.push_back(holdsArm64);
    }

    [[nodiscard]] const std::vector<BinaryHit>& hits() const { return hits_; }
    [[nodiscard]] const std::vector<BundleGroup>& groups() const { return groups_; }
    [[nodiscard]] const SignatureMap& signatures() const { return signatures_; }
    [[nodiscard]] int saves() const { return saves_; }
    std::vector<std::map<std::string, bool>> notedOnDisk;

  private:
    void regroupAndSave() {
        groups_.clear();
        for (const auto& row : rows_) {
            if (std::any_of(hits_.begin(), hits_.end(),
                            [&](const BinaryHit& hit) { return isAtOrUnder(hit.path, row.root); }))
                groups_.push_back(row);
        }
        ++saves_;
    }

    Trash& trash_;
    MainQueue& queue_;
    std::vector<BinaryHit> hits_;
    std::vector<BundleGroup> rows_;
    std::vector<BundleGroup> groups_;
    SignatureMap signatures_;
    int saves_ = 0;
    std::vector<std::jthread> runs_;  // last, so they end before the fields they use go
};

}  // namespace morvane::test
