#include "model/RowHits.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace morvane {

RowHits::RowHits(std::vector<BinaryHit> hits) {
    auto block = std::make_shared<const HitBlock>(std::move(hits));
    std::vector<const BinaryHit*> pointers;
    pointers.reserve(block->size());
    for (const auto& hit : *block) pointers.push_back(&hit);
    append(block, pointers);
}

RowHits::RowHits(std::initializer_list<BinaryHit> hits) : RowHits(std::vector<BinaryHit>(hits)) {}

RowHits::RowHits(const RowHits& other)
    : only_(other.only_),
      spread_(other.spread_ ? std::make_unique<Spread>(*other.spread_) : nullptr),
      firstBlock_(other.firstBlock_) {}

RowHits::RowHits(RowHits&& other) noexcept
    : only_(std::exchange(other.only_, nullptr)),
      spread_(std::move(other.spread_)),
      firstBlock_(std::move(other.firstBlock_)) {}

RowHits& RowHits::operator=(RowHits&& other) noexcept {
    only_ = std::exchange(other.only_, nullptr);
    spread_ = std::move(other.spread_);
    firstBlock_ = std::move(other.firstBlock_);
    return *this;
}

RowHits& RowHits::operator=(const RowHits& other) {
    if (this != &other) *this = RowHits(other);
    return *this;
}

const BinaryHit* const* RowHits::data() const { return spread_ ? spread_->hits.data() : &only_; }

std::vector<const BinaryHit*>& RowHits::spreadHits() {
    if (!spread_) {
        spread_ = std::make_unique<Spread>();
        if (only_) spread_->hits.push_back(std::exchange(only_, nullptr));
    }
    return spread_->hits;
}

void RowHits::append(const SharedHitBlock& block, std::span<const BinaryHit* const> hits) {
    if (hits.empty()) return;
    keep(block);
    if (empty() && hits.size() == 1 && !spread_) {
        only_ = hits.front();
        return;
    }
    auto& list = spreadHits();
    list.insert(list.end(), hits.begin(), hits.end());
}

void RowHits::append(const SharedHitBlock& block, std::vector<const BinaryHit*>&& hits) {
    if (!empty() || hits.size() == 1) {
        append(block, std::span<const BinaryHit* const>(hits));
        return;
    }
    if (hits.empty()) return;
    keep(block);
    spreadHits() = std::move(hits);
}

// A row's hits arrive block after block, so looking at the newest keeps each block once.
void RowHits::keep(const SharedHitBlock& block) {
    if (!firstBlock_) {
        firstBlock_ = block;
        return;
    }
    const auto* later = spread_ ? &spread_->laterBlocks : nullptr;
    const auto& newest = later && !later->empty() ? later->back() : firstBlock_;
    if (newest == block) return;
    spreadHits();
    spread_->laterBlocks.push_back(block);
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
