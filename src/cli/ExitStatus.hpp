#pragma once

namespace morvane::cli {

// The statuses morvane-scan ends with; the help text and the manual page list them.
inline constexpr int exitSuccess = 0;
inline constexpr int exitOutputFailed = 1;
inline constexpr int exitUsage = 2;
inline constexpr int exitRootUnlisted = 3;  // the output is still written
inline constexpr int exitNoThread = 4;      // the output is still written

}  // namespace morvane::cli
