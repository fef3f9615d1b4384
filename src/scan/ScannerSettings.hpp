#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/SignInfo.hpp"
#include "platform/BundleInfo.hpp"
#include "platform/ThreadStart.hpp"
#include "platform/Trash.hpp"
#include "scan/BackgroundLane.hpp"
#include "scan/Migration.hpp"
#include "scan/SignatureLookup.hpp"

namespace morvane {

struct ScannerSettings {
    std::optional<std::string> cacheFile{};      // none: the cache is neither read nor written
    std::optional<MigrationInputs> migration{};  // run once at creation, before the cache load
    unsigned walkThreads = 0;                    // 0: one per core
    Trash* trash = nullptr;                      // none: nothing can be moved to the Trash
    SignInfoLookup signInfoLookup{};             // none: signatures are never looked up
    bool intelOnly = true;  // the switch at creation, so a cache loads straight into its rows
    // 1: one background thread looks the roots up in order; more (0: one per core) look them up
    // at once, for a program that waits for every signature.
    unsigned signatureThreads = 1;
    const BundleInfo* bundleInfo = nullptr;  // none: no index of bundle identifiers is kept
    // Files whose status changed less than this before a scan started are not recorded as plain
    // files: file systems keep their times at a granularity of up to two seconds.
    std::chrono::nanoseconds stampGranularity = std::chrono::seconds(2);
    // Smaller work is done at once on the main thread, where it costs less than the trip to the
    // background lane and back: a cache file of fewer bytes is read there, rows of fewer hits
    // are rebuilt there, and signatures shared with a save or a rebuild under way are copied there
    // before a change when they are fewer.
    std::size_t backgroundLoadBytes = 1 << 20;
    std::size_t backgroundRegroupHits = 20'000;
    std::size_t backgroundCopySignatures = 20'000;
    ThreadStarter startThread = startSystemThread;  // tests make it fail
    // Where the Scanner's last save is written and its results freed when it goes, so the thread
    // that destroys it does not wait; none: there and then. Must outlive the Scanner.
    BackgroundLane* closingLane = nullptr;
    // Told through the main queue, before the closing publications, when a scan or a lookup
    // cannot start its thread.
    std::function<void(const std::string& message)> reportProblem{};
    // For a program that scans at once and shows only that scan: the cache is not published as
    // results but only seeds the first scan (its hits, signatures, date and plain files), and is
    // decoded by that scan's own thread, which needs its hits before it can reuse any.
    bool cacheSeedsFirstScan = false;
    // Threads that may encode or decode one cache file (0: one per core).
    unsigned cacheCodingThreads = 1;
    // For pictures and tests of a scan under way: each walk holds at its first progress report
    // until the scan is stopped.
    bool holdWalk = false;
};

inline constexpr std::string_view scanThreadFailure =
    "The scan could not start: the system cannot create another thread.";
inline constexpr std::string_view lookupThreadFailure =
    "The signatures could not be read: the system cannot create another thread.";

}  // namespace morvane
