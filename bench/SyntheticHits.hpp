#pragma once

#include <cstddef>
#include <vector>

#include "model/BinaryHit.hpp"

namespace morvane::bench {

// `count` hits with the paths, architectures and times of a Mac's applications, frameworks,
// plug-ins, Homebrew kegs and loose libraries; the same list for the same count.
[[nodiscard]] std::vector<BinaryHit> syntheticHits(std::size_t count);

}  // namespace morvane::bench
