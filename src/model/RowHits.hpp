#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/HitList.hpp"

namespace morvane {

// The hits of one row, in scan order, as pointers into the shared blocks that hold them (the row
// keeps those blocks alive), so a hit is stored once however many rows and lists show it. Reads
// like a list of hits and compares by value. A scan holds one per row, so a row of one hit in one
// block allocates nothing of its own.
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

    [[nodiscard]] std::size_t size() const {
        return spread_ ? spread_->hits.size() : std::size_t{only_ != nullptr};
    }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] const BinaryHit& operator[](std::size_t index) const { return *data()[index]; }
    [[nodiscard]] const BinaryHit& front() const { return *data()[0]; }
    [[nodiscard]] const BinaryHit& back() const { return *data()[size() - 1]; }
    [[nodiscard]] const_iterator begin() const { return const_iterator(data()); }
    [[nodiscard]] const_iterator end() const { return const_iterator(data() + size()); }

    // Equal when both hold equal hits in the same order, wherever they are stored.
    friend bool operator==(const RowHits& a, const RowHits& b);
    friend bool operator==(const RowHits& a, const std::vector<BinaryHit>& b);

    RowHits(const RowHits& other);
    RowHits& operator=(const RowHits& other);
    RowHits(RowHits&& other) noexcept;
    RowHits& operator=(RowHits&& other) noexcept;
    ~RowHits() = default;

  private:
    // What a row of more than one hit, or of hits in more than one block, holds besides.
    struct Spread {
        std::vector<const BinaryHit*> hits;
        std::vector<SharedHitBlock> laterBlocks;
    };

    void keep(const SharedHitBlock& block);
    [[nodiscard]] const BinaryHit* const* data() const;
    // Makes the spread form, holding the hits so far, and returns its list.
    std::vector<const BinaryHit*>& spreadHits();

    // Most rows (each loose file) have one hit, kept in place of a list of its own.
    const BinaryHit* only_ = nullptr;
    std::unique_ptr<Spread> spread_;  // while there is more than `only_` can hold
    // The first block a hit points into; with spread_, the others, each once.
    SharedHitBlock firstBlock_;
};

}  // namespace morvane
