/*
 * Describes the machine a benchmark runs on as short text, falling back to "unknown" rather than
 * failing.
 */
#include "MachineLoad.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace morvane::bench {

namespace {
constexpr std::string_view modelKey = "model name";
constexpr int loadPeriods = 3;
}  // namespace

std::string cpuModel() {
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);) {
        if (!line.starts_with(modelKey)) continue;
        const auto colon = line.find(':');
        // Skips the colon and the space after it: "model name : X" gives "X". A line ending right
        // at the colon is passed over.
        if (colon != std::string::npos && colon + 2 <= line.size()) return line.substr(colon + 2);
    }
    return "unknown";
}

std::string loadAverage() {
    double loads[loadPeriods] = {};
    // getloadavg may deliver fewer values than asked for, or -1; either counts as unreadable.
    if (getloadavg(loads, loadPeriods) != loadPeriods) return "unknown";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f, %.1f, %.1f", loads[0], loads[1], loads[2]);
    return text;
}

}  // namespace morvane::bench
