#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/Trash.hpp"

namespace morvane {

// Moves files to the Trash off the main thread and returns the paths that are now there.
using TrashWork = std::function<std::vector<std::string>(Trash& trash)>;

// The Scanner's Trash operations, as the removal and old-copy flows use them. Both are called on
// the main thread and keep the Scanner's hits, rows and cache consistent with what moved.
class ScannerTrash {
  public:
    virtual ~ScannerTrash() = default;
    // The roots among `roots` of the rows that may be moved to the Trash (the deletability rules,
    // checked again whatever the caller selected), in the order of the rows.
    [[nodiscard]] virtual std::vector<std::string> deletableRoots(
        const std::set<std::string>& roots) const = 0;
    // Runs `work` with the Trash on a thread of its own (on this one when the system cannot create
    // a thread). Back on the main thread, the hits at or under every path it moved are dropped,
    // the rows rebuilt and the cache saved, each once; then, with the rows published, `then` runs.
    // When nothing moved nothing changes and `then` runs at once. A run that ends after the
    // Scanner has gone calls nothing; what it moved is still left out of the saved cache.
    virtual void trashInBackground(TrashWork work, std::function<void()> then) = 0;
    // The disk's word, from reading these roots whole, on whether each holds arm64 code: a row
    // that does is kept (its fix becomes keep) until the next scan or cache load, whatever its
    // hits say. Its hits stay as they are.
    virtual void noteRootsOnDisk(const std::map<std::string, bool>& holdsArm64) = 0;
};

}  // namespace morvane
