#pragma once

namespace morvane {

// The observable fields of the Scanner; observers hear which one was just assigned.
enum class ScannerField {
    allHits,
    groups,
    signatures,
    scanning,
    scannedCount,
    currentPath,
    lastScanDate,
    lastRoots,
    intelOnly,
};

}  // namespace morvane
