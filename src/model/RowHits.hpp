#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <span>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/HitList.hpp"

namespace morvane {

// The hits of one row, in scan order, as pointers into the shared blocks that hold them (the row
// keeps those blocks alive), so a hit is stored once however many rows and lists show it. Reads
// like a list of hits and compares by value.
class RowHits {
  public:
    class const_iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = BinaryHit;
        using difference_type = std::ptrdiff_t;
        using pointer = const BinaryHit*;
        using reference = const BinaryHit&;

        const_iterator() = default;
        explicit const_iterator(const BinaryHit* const* at) : at_(at) {}
        reference operator*() const { return **at_; }
        pointer operator->() const { return *at_; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        bool operator==(const const_iterator&) const = default;

      private:
        const BinaryHit* const* at_ = nullptr;
    };
    using value_type = BinaryHit;
    using iterator = const_iterator;

    RowHits() = default;
    // Hits of their own block: for tests and other small callers.
    RowHits(std::vector<BinaryHit> hits);  // NOLINT(google-explicit-constructor)
    RowHits(std::initializer_list<BinaryHit> hits);

    // Adds hits that all lie in `block`, in their order.
    void append(const SharedHitBlock& block, std::span<const BinaryHit* const> hits);
    // The same, taking over the list when the row has no hits yet.
    void append(const SharedHitBlock& block, std::vector<const BinaryHit*>&& hits);
    // Adds one hit of its own block: for tests and other small callers.
    void push_back(BinaryHit hit);

    [[nodiscard]] std::size_t size() const { return hits_.size(); }
    [[nodiscard]] bool empty() const { return hits_.empty(); }
    [[nodiscard]] const BinaryHit& operator[](std::size_t index) const { return *hits_[index]; }
    [[nodiscard]] const BinaryHit& front() const { return *hits_.front(); }
    [[nodiscard]] const BinaryHit& back() const { return *hits_.back(); }
    [[nodiscard]] const_iterator begin() const { return const_iterator(hits_.data()); }
    [[nodiscard]] const_iterator end() const { return const_iterator(hits_.data() + hits_.size()); }

    // Equal when both hold equal hits in the same order, wherever they are stored.
    friend bool operator==(const RowHits& a, const RowHits& b);
    friend bool operator==(const RowHits& a, const std::vector<BinaryHit>& b);

  private:
    void keep(const SharedHitBlock& block);

    std::vector<const BinaryHit*> hits_;
    // Every block a hit points into, each once; most rows lie in one block.
    SharedHitBlock firstBlock_;
    std::vector<SharedHitBlock> laterBlocks_;
};

}  // namespace morvane
