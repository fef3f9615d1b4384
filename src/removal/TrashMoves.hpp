#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/BundleGroup.hpp"
#include "model/HitList.hpp"
#include "model/SignInfo.hpp"
#include "platform/Trash.hpp"

namespace morvane {

// True when `path` is `top` itself or lies below it ("top/" followed by more).
[[nodiscard]] bool isAtOrUnder(std::string_view path, std::string_view top);

// Paths moved to the Trash, asked whether a path went with them. A question costs a few
// lookups per folder level of the path asked, however many paths moved.
class MovedPaths {
  public:
    explicit MovedPaths(std::vector<std::string> moved);
    // True when `path` is one of the moved paths or lies below one.
    [[nodiscard]] bool covers(std::string_view path) const;
    [[nodiscard]] bool empty() const { return moved_.empty(); }

  private:
    [[nodiscard]] bool isMoved(std::string_view path) const;

    std::vector<std::string> moved_;
    std::unordered_set<std::string_view> byPath_;  // views of moved_
    std::vector<bool> movedLength_;                // by length: some moved path is that long
};

// The hits that are neither at nor under any of `moved`, in their original order. A block none
// of whose hits went is shared, not copied, so the cost follows the blocks that changed.
[[nodiscard]] HitList withoutHitsUnder(const HitList& hits, const std::vector<std::string>& moved);

// The roots among `roots` of the groups of `groups` that are deletable (the rules are checked
// again here, whatever the caller selected), in the order of `groups`.
[[nodiscard]] std::vector<std::string> deletableRoots(const std::vector<BundleGroup>& groups,
                                                      const std::set<std::string>& roots,
                                                      const SignatureMap& signatures);

struct RootMoves {
    std::vector<std::string> moved;      // roots that are now in the Trash, in the order given
    std::optional<std::string> message;  // the first failure's description, if any
};

// Moves each of `roots` to the Trash in order; a failed move keeps the first failure's
// description and goes on with the next root. Any thread.
[[nodiscard]] RootMoves moveRoots(const std::vector<std::string>& roots, Trash& trash);

}  // namespace morvane
