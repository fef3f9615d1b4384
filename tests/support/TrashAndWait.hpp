#pragma once

#include <optional>
#include <set>
#include <string>

#include "removal/ScannerTrash.hpp"
#include "removal/TrashMoves.hpp"
#include "support/ManualMainQueue.hpp"

namespace morvane::test {

// One run of Trash moves through the Scanner, waited for: `runPosted` runs the main thread's
// work until the run is done. Gives the first failure's description, if any.
template <typename RunPosted>
std::optional<std::string> trashAndWait(ScannerTrash& scanner, std::vector<std::string> paths,
                                        RunPosted runPosted) {
    std::optional<std::string> message;
    bool done = false;
    scanner.trashInBackground(
        [&message, paths = std::move(paths)](Trash& trash) {
            auto moves = moveRoots(paths, trash);
            message = std::move(moves.message);
            return std::move(moves.moved);
        },
        [&done] { done = true; });
    while (!done) runPosted();
    return message;
}

// The deletable rows among `roots`, as a removal moves them.
inline std::optional<std::string> trashRootsAndWait(ScannerTrash& scanner, ManualMainQueue& queue,
                                                    const std::set<std::string>& roots) {
    return trashAndWait(scanner, scanner.deletableRoots(roots),
                        [&queue] { queue.runNextWhenPosted(); });
}

// One path, deletable or not, as a leftover or an old build is moved.
inline std::optional<std::string> trashPathAndWait(ScannerTrash& scanner, ManualMainQueue& queue,
                                                   const std::string& path) {
    return trashAndWait(scanner, {path}, [&queue] { queue.runNextWhenPosted(); });
}

}  // namespace morvane::test
