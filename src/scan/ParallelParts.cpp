/*
 * Shares numbered parts out through one atomic counter, from which the helpers and the caller draw
 * until it passes the last part.
 */
#include "scan/ParallelParts.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace morvane {

void runInParallel(std::size_t parts, unsigned threads,
                   const std::function<void(std::size_t part)>& work,
                   const ThreadStarter& startThread) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::size_t> next{0};
    const auto takeParts = [&] {
        for (std::size_t part = next++; part < parts; part = next++) work(part);
    };
    // Declared after the counter and the lambda, so the joins happen before either is destroyed.
    std::vector<std::jthread> helpers;
    // The caller counts as one thread: 8 threads with 3 parts give 2 helpers, and no parts give
    // none.
    const std::size_t helperCount = std::min<std::size_t>(threads, parts) - (parts > 0 ? 1 : 0);
    for (std::size_t i = 0; i < helperCount; ++i) {
        auto helper = startThread([&](const std::stop_token&) { takeParts(); });
        if (!helper) break;
        helpers.push_back(std::move(*helper));
    }
    takeParts();
}  // the helpers are joined as they go, each after its last part

}  // namespace morvane
