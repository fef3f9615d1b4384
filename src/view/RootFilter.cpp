#include "view/RootFilter.hpp"

#include <bit>
#include <functional>
#include <utility>

namespace morvane {

namespace {

constexpr std::size_t bitsPerWord = 64;
constexpr std::uint64_t spread = 0x9E3779B97F4A7C15;  // 2^64 over the golden ratio
constexpr std::size_t firstWords = 64;

std::uint64_t hashOf(std::string_view root) { return std::hash<std::string_view>{}(root); }

// The two bits of a hash among `bits` (a power of two): its low bits, and the high bits of its
// product with an odd constant, which do not follow from the low ones.
std::pair<std::size_t, std::size_t> bitsOf(std::uint64_t hash, std::size_t bits) {
    const int shift = 64 - std::countr_zero(bits);
    return {hash & (bits - 1), (hash * spread) >> shift};
}

}  // namespace

void RootFilter::add(std::string_view root) {
    const std::uint64_t hash = hashOf(root);
    hashes_.push_back(hash);
    if (hashes_.size() * bitsPerRoot > words_.size() * bitsPerWord)
        grow();
    else
        setBits(hash);
}

bool RootFilter::mayHold(std::string_view root) const {
    if (words_.empty()) return false;
    const auto [first, second] = bitsOf(hashOf(root), words_.size() * bitsPerWord);
    const auto isSet = [this](std::size_t bit) {
        return (words_[bit / bitsPerWord] >> (bit % bitsPerWord) & 1) != 0;
    };
    return isSet(first) && isSet(second);
}

void RootFilter::clear() {
    words_.clear();
    hashes_.clear();
}

void RootFilter::setBits(std::uint64_t hash) {
    const auto [first, second] = bitsOf(hash, words_.size() * bitsPerWord);
    words_[first / bitsPerWord] |= std::uint64_t{1} << (first % bitsPerWord);
    words_[second / bitsPerWord] |= std::uint64_t{1} << (second % bitsPerWord);
}

// Twice the words, each root's bits set again, so the share of false "maybe"s stays as it was.
void RootFilter::grow() {
    const std::size_t words = words_.empty() ? firstWords : 2 * words_.size();
    words_.assign(words, 0);
    for (const std::uint64_t hash : hashes_) setBits(hash);
}

}  // namespace morvane
