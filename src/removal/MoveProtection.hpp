#pragma once

#include <string_view>

#include "platform/ItemInFolder.hpp"

namespace morvane {

// Why an item stayed where it was when isProtectedAtMove refused it.
inline constexpr std::string_view protectedAtMoveReason = "it lies in a folder the system protects";

// Asked right before an item moves, through the folder the move goes from: true when its path as
// recorded, or that path with ".", ".." and repeated "/" worked out, lies in a protected folder,
// is one, or holds one (moving "/usr" would take "/usr/bin" with it), names compared as the Mac's
// volumes compare them, so letter case and other spellings of a name count alike; and true when
// on disk the item is a protected folder or one that holds one, or a folder it lies in (its open
// folder and each one above it, climbed by "..") is a protected folder, however it was reached.
// The table's text test alone would let "/usr/local/../bin/x", "/USR/bin/x" or a path through a
// link into "/usr/bin" through, and a path longer than PATH_MAX has no real path to compare.
[[nodiscard]] bool isProtectedAtMove(const ItemInFolder& item);
// isProtectedAtMove of the item at `path`.
[[nodiscard]] bool isProtectedAtMove(std::string_view path);

}  // namespace morvane
