#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/BundleGroup.hpp"
#include "model/SignInfo.hpp"
#include "platform/Trash.hpp"

namespace morvane {

// True when `path` is `top` itself or lies below it ("top/" followed by more).
[[nodiscard]] bool isAtOrUnder(std::string_view path, std::string_view top);

// The hits that are neither at nor under any of `moved`, in their original order.
[[nodiscard]] std::vector<BinaryHit> withoutHitsUnder(const std::vector<BinaryHit>& hits,
                                                      const std::vector<std::string>& moved);

struct RootMoves {
    std::vector<std::string> moved;      // roots that are now in the Trash, in group order
    std::optional<std::string> message;  // the first failure's description, if any
};

// Moves to the Trash every group of `groups` whose root is in `roots` and that is deletable (the
// rules are checked again here, whatever the caller selected), in the order of `groups`. A failed
// move keeps the first failure's description and goes on with the next group.
[[nodiscard]] RootMoves moveDeletableRoots(const std::vector<BundleGroup>& groups,
                                           const std::set<std::string>& roots,
                                           const SignatureMap& signatures, Trash& trash);

}  // namespace morvane
