#pragma once

#include <cstddef>
#include <functional>

#include "platform/ThreadStart.hpp"

namespace morvane {

// Runs work(i) once for every i below `parts`, on up to `threads` threads (0: one per core), the
// calling thread among them, and returns when all are done. Parts that no helper takes, because
// helpers could not be started or were busy, are done by the calling thread.
void runInParallel(std::size_t parts, unsigned threads,
                   const std::function<void(std::size_t part)>& work,
                   const ThreadStarter& startThread = startSystemThread);

}  // namespace morvane
