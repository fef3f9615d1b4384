#pragma once

#include <cstddef>
#include <vector>

#include "model/BundleGroup.hpp"

namespace morvane {

// Rows waiting for their place, in blocks mapped from the system one by one, so that each block's
// memory goes back to the system once its rows have moved on: a heap would keep it, and the rows
// would be held twice while they join the sorted ones.
class RowBlocks {
  public:
    RowBlocks() = default;
    RowBlocks(const RowBlocks& other);
    RowBlocks(RowBlocks&& other) noexcept;
    RowBlocks& operator=(RowBlocks other) noexcept;
    ~RowBlocks();

    void push_back(BundleGroup&& row);
    [[nodiscard]] BundleGroup& operator[](std::size_t index);
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    // Moves every row onto the end of `out`, in order, unmapping each block once emptied.
    void moveAllTo(std::vector<BundleGroup>& out);
    void clear();

  private:
    static constexpr std::size_t blockBytes = 64 * 1024;
    static constexpr std::size_t rowsPerBlock = blockBytes / sizeof(BundleGroup);

    [[nodiscard]] BundleGroup* row(std::size_t index) const;
    // Destroys the rows of the block (`rows` of them) and unmaps it.
    static void release(BundleGroup* block, std::size_t rows);

    std::vector<BundleGroup*> blocks_;
    std::size_t size_ = 0;
};

}  // namespace morvane
