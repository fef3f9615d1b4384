#pragma once

#include <string>

#include "model/HitList.hpp"

namespace morvane::cli {

// One record per hit of the block, in its order: architectures (sorted, ", " between them), a
// tab, the path. Records end with a line feed and escaped paths (a backslash and every control
// character as a backslash escape), or with NUL and raw paths when `nullTerminated`.
[[nodiscard]] std::string hitRecords(const HitBlock& hits, bool nullTerminated);

}  // namespace morvane::cli
