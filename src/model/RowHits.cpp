#include "model/RowHits.hpp"

#include <algorithm>
#include <memory>

namespace morvane {

RowHits::RowHits(std::vector<BinaryHit> hits) {
    auto block = std::make_shared<const HitBlock>(std::move(hits));
    std::vector<const BinaryHit*> pointers;
    pointers.reserve(block->size());
    for (const auto& hit : *block) pointers.push_back(&hit);
    append(block, pointers);
}

RowHits::RowHits(std::initializer_list<BinaryHit> hits) : RowHits(std::vector<BinaryHit>(hits)) {}

void RowHits::append(const SharedHitBlock& block, std::span<const BinaryHit* const> hits) {
    if (hits.empty()) return;
    keep(block);
    hits_.insert(hits_.end(), hits.begin(), hits.end());
}

void RowHits::append(const SharedHitBlock& block, std::vector<const BinaryHit*>&& hits) {
    if (!hits_.empty()) {
        append(block, std::span<const BinaryHit* const>(hits));
        return;
    }
    if (hits.empty()) return;
    keep(block);
    hits_ = std::move(hits);
}

// A row's hits arrive block after block, so looking at the newest keeps each block once.
void RowHits::keep(const SharedHitBlock& block) {
    if (!firstBlock_) {
        firstBlock_ = block;
    } else if ((laterBlocks_.empty() ? firstBlock_ : laterBlocks_.back()) != block) {
        laterBlocks_.push_back(block);
    }
}

void RowHits::push_back(BinaryHit hit) {
    auto block = std::make_shared<const HitBlock>(1, std::move(hit));
    const BinaryHit* only = &block->front();
    append(block, {&only, 1});
}

bool operator==(const RowHits& a, const RowHits& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const RowHits& a, const std::vector<BinaryHit>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace morvane
