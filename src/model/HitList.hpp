#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

#include "model/BinaryHit.hpp"

namespace morvane {

// A run of hits made once (a walk's batch, a loaded cache) and never changed afterwards, so the
// hit list, the rows and a save under way can share it on any thread.
using HitBlock = std::vector<BinaryHit>;
using SharedHitBlock = std::shared_ptr<const HitBlock>;

// Every hit of a scan in discovery order, held as shared blocks: a copy of the list copies block
// pointers, never a hit, and appending a block leaves every copy as it was.
class HitList {
  public:
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = BinaryHit;
        using difference_type = std::ptrdiff_t;
        using pointer = const BinaryHit*;
        using reference = const BinaryHit&;

        const_iterator() = default;
        explicit const_iterator(const SharedHitBlock* block) : block_(block) {}

        reference operator*() const { return (**block_)[offset_]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            if (++offset_ == (*block_)->size()) {
                ++block_;
                offset_ = 0;
            }
            return *this;
        }
        const_iterator operator++(int) {
            auto before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const {
            return block_ == other.block_ && offset_ == other.offset_;
        }

      private:
        const SharedHitBlock* block_ = nullptr;
        std::size_t offset_ = 0;
    };
    using value_type = BinaryHit;
    using iterator = const_iterator;

    HitList() = default;
    // One block of the given hits: for loaded caches, tests and other small callers.
    HitList(std::vector<BinaryHit> hits);  // NOLINT(google-explicit-constructor)

    // Adds the block's hits after the others; an empty block adds nothing.
    void append(SharedHitBlock block);

    [[nodiscard]] std::size_t size() const { return ends_.empty() ? 0 : ends_.back(); }
    [[nodiscard]] bool empty() const { return size() == 0; }
    // The hit at `index` (below size()), found by a binary search over the blocks.
    [[nodiscard]] const BinaryHit& operator[](std::size_t index) const;
    [[nodiscard]] const_iterator begin() const;
    [[nodiscard]] const_iterator end() const;
    // The blocks in order; none is empty.
    [[nodiscard]] const std::vector<SharedHitBlock>& blocks() const { return blocks_; }

    // Equal when both hold equal hits in the same order, however they are split into blocks.
    friend bool operator==(const HitList& a, const HitList& b);
    friend bool operator==(const HitList& a, const std::vector<BinaryHit>& b);

  private:
    std::vector<SharedHitBlock> blocks_;
    std::vector<std::size_t> ends_;  // hits up to and including each block
};

}  // namespace morvane
