#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace morvane {

// The roots added so far, kept as a few bits each, so that most roots never added are told apart
// at the cost of one hash and two bit reads, without a lookup in a large index. Answers "maybe"
// for at most about one in seventy of the roots never added; never "no" for one that was.
class RootFilter {
  public:
    void add(std::string_view root);
    // False only for a root never added since the last clear().
    [[nodiscard]] bool mayHold(std::string_view root) const;
    void clear();

  private:
    static constexpr std::size_t bitsPerRoot = 16;

    void setBits(std::uint64_t hash);
    void grow();

    std::vector<std::uint64_t> words_;   // a power of two of them, or none
    std::vector<std::uint64_t> hashes_;  // of every root added, to set the bits again on growth
};

}  // namespace morvane
