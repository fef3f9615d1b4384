#pragma once

#include <cstddef>

namespace morvane {

// Raises this process's soft limit of open descriptors to its hard limit (best effort, once) and
// returns the soft limit in force.
std::size_t raiseOpenFileLimit();

}  // namespace morvane
