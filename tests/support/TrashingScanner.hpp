#pragma once

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/BundleGroup.hpp"
#include "model/SignInfo.hpp"
#include "platform/Trash.hpp"
#include "removal/ScannerTrash.hpp"
#include "removal/TrashMoves.hpp"

namespace morvane::test {

// The Scanner's two Trash operations over a fixed set of rows, built from the same free functions
// the Scanner uses. Regrouping keeps the rows that still have a hit at or under their root.
class TrashingScanner final : public ScannerTrash {
  public:
    TrashingScanner(Trash& trash, std::vector<BinaryHit> hits, std::vector<BundleGroup> rows,
                    SignatureMap signatures = {})
        : trash_(trash),
          hits_(std::move(hits)),
          rows_(std::move(rows)),
          groups_(rows_),
          signatures_(std::move(signatures)) {}

    [[nodiscard]] std::optional<std::string> trashRoots(
        const std::set<std::string>& roots) override {
        auto moves = moveDeletableRoots(groups_, roots, signatures_, trash_);
        hits_ = withoutHitsUnder(hits_, moves.moved);
        regroupAndSave();
        return moves.message;
    }

    [[nodiscard]] std::optional<std::string> trashPath(const std::string& path) override {
        if (auto failure = trash_.moveToTrash(path)) return failure;
        hits_ = withoutHitsUnder(hits_, {path});
        regroupAndSave();
        return std::nullopt;
    }

    [[nodiscard]] const std::vector<BinaryHit>& hits() const { return hits_; }
    [[nodiscard]] const std::vector<BundleGroup>& groups() const { return groups_; }
    [[nodiscard]] const SignatureMap& signatures() const { return signatures_; }
    [[nodiscard]] int saves() const { return saves_; }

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
    std::vector<BinaryHit> hits_;
    std::vector<BundleGroup> rows_;
    std::vector<BundleGroup> groups_;
    SignatureMap signatures_;
    int saves_ = 0;
};

}  // namespace morvane::test
