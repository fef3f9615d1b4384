#include "view/StatusLine.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

#include "model/Time.hpp"

namespace morvane {

namespace {

constexpr double millisecondsPerSecond = 1000.0;

}  // namespace

std::string localDateTime(double referenceSeconds) {
    const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale::getDefault()));
    if (!format) return {};
    icu::UnicodeString text;
    format->format(unixTimeFromReference(referenceSeconds) * millisecondsPerSecond, text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

StatusLine statusLine(const Scanner& scanner) {
    StatusLine line;
    line.scanning = scanner.scanning();
    if (line.scanning) {
        line.progress = "Scanning… " + std::to_string(scanner.scannedCount()) + " files";
        line.currentPath = scanner.currentPath();
        return line;
    }
    std::size_t intelFiles = 0;
    for (const auto& group : scanner.groups()) intelFiles += group.legacyCount();
    line.totals = std::to_string(scanner.groups().size()) + " items · " +
                  std::to_string(intelFiles) + " Intel files";
    // 0 is the reference date's way of saying "no date" (a cache written without one).
    if (const auto date = scanner.lastScanDate(); date && *date > 0)
        line.lastScan = "Last scan: " + localDateTime(*date);
    return line;
}

}  // namespace morvane
