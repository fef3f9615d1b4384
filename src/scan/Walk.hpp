#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "model/BinaryHit.hpp"
#include "platform/ThreadStart.hpp"
#include "scan/HitReuse.hpp"
#include "scan/PlainFileRecord.hpp"

namespace morvane {

// What a walk reuses of the previous scan, and which files it may record as plain for the next.
struct ScanMemory {
    PreviousHits hits;
    std::shared_ptr<const PlainFileRecord> plainFiles;  // none: every file is read
    // Files whose status changed at or after this instant (nanoseconds since 1970) are not
    // recorded: a change within the file system's time granularity could leave all their stamps
    // as they were. 0: none is.
    std::int64_t settledBefore = 0;
};

// Receives what a walk finds, on the walking thread, in discovery order.
class WalkSink {
  public:
    virtual ~WalkSink() = default;
    // Every 1000 examined files: the file just examined, the count so far and the number of
    // Mach-O files found so far (published in batches or not yet).
    virtual void progress(const std::string& path, std::int64_t examined, std::int64_t found) = 0;
    // The hits found since the previous batch (every 2000 new hits, and once at the end, then
    // possibly empty) and the count of examined files.
    virtual void batch(std::vector<BinaryHit> newHits, std::int64_t examined) = 0;
    // After the closing batch, before finish: the settled files read and found not to be Mach-O
    // or passed over as such; `complete` unless the walk was stopped. The memory's own record when
    // it holds exactly those files, so an unchanged record is neither rebuilt nor written again.
    virtual void plainFiles(std::shared_ptr<const PlainFileRecord> record, bool complete) = 0;
    // After the closing batch; also after a stop.
    virtual void finish() = 0;
};

inline constexpr std::int64_t progressInterval = 1000;
inline constexpr std::size_t batchInterval = 2000;

// Walks the roots in order, depth first, each folder's entries in the order the file system lists
// them, and records every regular file with a Mach-O header. Never follows a symbolic link, never
// enters hidden, excluded or skipped folders, reuses the previous hits for files whose size and
// modification time are unchanged, and does not open a file whose fingerprint is in the previous
// plain-file record. Unreadable items are passed over silently. A stop request is
// seen before every item. Folders are listed by `threads` threads (0: one per core; 1: only the
// calling thread), and whatever their number the publications are those of a one-thread walk.
// Helpers that `startThread` cannot start are done without: with none, the calling thread walks
// alone.
void walkRoots(const std::vector<std::string>& roots, const ScanMemory& memory,
               std::stop_token stop, WalkSink& sink, unsigned threads = 0,
               const ThreadStarter& startThread = startSystemThread);

}  // namespace morvane
