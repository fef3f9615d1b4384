#pragma once

#include <optional>
#include <string>

#include "scan/Scanner.hpp"

namespace morvane {

// The status bar's texts, as the Scanner has them now.
struct StatusLine {
    bool scanning = false;
    std::string progress;     // scanning: "Scanning… N files"
    std::string currentPath;  // scanning: the file being examined
    std::string totals;       // idle: "N items · M Intel files"
    std::string lastScan;     // idle: "Last scan: " and the date; empty before any dated scan

    bool operator==(const StatusLine&) const = default;
};

[[nodiscard]] StatusLine statusLine(const Scanner& scanner);

// A time in seconds since the reference date in the user's locale, with the locale's medium date
// and short time styles (as "Dec 18, 2026 at 5:36 PM" in US English).
[[nodiscard]] std::string localDateTime(double referenceSeconds);

}  // namespace morvane
