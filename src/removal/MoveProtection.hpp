#pragma once

#include <string_view>

namespace morvane {

// Why an item stayed where it was when isProtectedAtMove refused it.
inline constexpr std::string_view protectedAtMoveReason = "it lies in a folder the system protects";

// Asked right before an item moves: true when its path as recorded, that path with ".", ".." and
// repeated "/" worked out, or its canonical path (the real path of its parent folder, then its
// own last component, not followed) lies in a protected folder, is one, or holds one (moving
// "/usr" would take "/usr/bin" with it), names compared as the Mac's
// volumes compare them, so letter case and other spellings of a name count alike. The table's
// text test alone would let "/usr/local/../bin/x" or "/USR/bin/x" through.
[[nodiscard]] bool isProtectedAtMove(std::string_view path);

}  // namespace morvane
