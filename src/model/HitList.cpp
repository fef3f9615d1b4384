#include "model/HitList.hpp"

#include <algorithm>

namespace morvane {

HitList::HitList(std::vector<BinaryHit> hits) {
    append(std::make_shared<const HitBlock>(std::move(hits)));
}

void HitList::append(SharedHitBlock block) {
    if (!block || block->empty()) return;
    ends_.push_back(size() + block->size());
    blocks_.push_back(std::move(block));
}

const BinaryHit& HitList::operator[](std::size_t index) const {
    const auto block = std::upper_bound(ends_.begin(), ends_.end(), index) - ends_.begin();
    const std::size_t start = block == 0 ? 0 : ends_[static_cast<std::size_t>(block) - 1];
    return (*blocks_[static_cast<std::size_t>(block)])[index - start];
}

HitList::const_iterator HitList::begin() const { return const_iterator(blocks_.data()); }

HitList::const_iterator HitList::end() const {
    return const_iterator(blocks_.data() + blocks_.size());
}

bool operator==(const HitList& a, const HitList& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const HitList& a, const std::vector<BinaryHit>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace morvane
