#pragma once

#include <string>

namespace morvane::bench {

// The processor's model name as the system reports it; "unknown" when it does not.
[[nodiscard]] std::string cpuModel();
// The 1, 5 and 15 minute load averages, "1.2, 3.4, 5.6"; "unknown" when they cannot be read.
[[nodiscard]] std::string loadAverage();

}  // namespace morvane::bench
