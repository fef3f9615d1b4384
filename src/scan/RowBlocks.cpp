#include "scan/RowBlocks.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

namespace morvane {

RowBlocks::RowBlocks(const RowBlocks& other) {
    for (std::size_t i = 0; i < other.size_; ++i) push_back(BundleGroup(*other.row(i)));
}

RowBlocks::RowBlocks(RowBlocks&& other) noexcept
    : blocks_(std::move(other.blocks_)), size_(std::exchange(other.size_, 0)) {
    other.blocks_.clear();
}

RowBlocks& RowBlocks::operator=(RowBlocks other) noexcept {
    std::swap(blocks_, other.blocks_);
    std::swap(size_, other.size_);
    return *this;
}

RowBlocks::~RowBlocks() { clear(); }

BundleGroup* RowBlocks::row(std::size_t index) const {
    return blocks_[index / rowsPerBlock] + index % rowsPerBlock;
}

void RowBlocks::push_back(BundleGroup&& row) {
    if (size_ == blocks_.size() * rowsPerBlock) {
        void* block =
            mmap(nullptr, blockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) throw std::bad_alloc();
        blocks_.push_back(static_cast<BundleGroup*>(block));
    }
    new (this->row(size_)) BundleGroup(std::move(row));
    ++size_;
}

BundleGroup& RowBlocks::operator[](std::size_t index) { return *row(index); }

void RowBlocks::release(BundleGroup* block, std::size_t rows) {
    std::destroy_n(block, rows);
    munmap(block, blockBytes);
}

void RowBlocks::moveAllTo(std::vector<BundleGroup>& out) {
    for (std::size_t start = 0; start < size_; start += rowsPerBlock) {
        const std::size_t rows = std::min(rowsPerBlock, size_ - start);
        BundleGroup* block = blocks_[start / rowsPerBlock];
        std::move(block, block + rows, std::back_inserter(out));
        release(block, rows);
    }
    blocks_.clear();
    size_ = 0;
}

void RowBlocks::clear() {
    for (std::size_t start = 0; start < size_; start += rowsPerBlock)
        release(blocks_[start / rowsPerBlock], std::min(rowsPerBlock, size_ - start));
    blocks_.clear();
    size_ = 0;
}

}  // namespace morvane
