#pragma once

#include <cstddef>

namespace morvane {

// Real bundles nest code a few levels deep (an application, its framework, that framework's
// helper application, its XPC service); twice the deepest nesting make bench meets leaves room
// without letting a hostile bundle recurse at will.
inline constexpr int maxNestingDepth = 16;

// What one validity check may spend on a bundle and all the code nested in it, so that a
// hostile bundle cannot make it walk, read or hash without end. Past either bound the code is
// not valid.
class CheckBudget {
  public:
    static constexpr std::size_t maxEntries = 1'000'000;  // folder entries walked, all seals
    static constexpr std::size_t maxNestedCode = 10'000;  // nested code items checked

    [[nodiscard]] bool spendEntry() { return spend(entries_); }
    [[nodiscard]] bool spendNestedCode() { return spend(nestedCode_); }

  private:
    static bool spend(std::size_t& left) {
        if (left == 0) return false;
        --left;
        return true;
    }

    std::size_t entries_ = maxEntries;
    std::size_t nestedCode_ = maxNestedCode;
};

}  // namespace morvane
