#pragma once

#include <atomic>
#include <memory>

#include "platform/ThreadStart.hpp"

namespace morvane::test {

// A thread starter that starts the first `started` threads it is asked for and then fails, as
// the system does once a process limit is reached; `asked` counts every request.
struct FailingThreads {
    explicit FailingThreads(int started) : started(started) {}

    [[nodiscard]] ThreadStarter starter() {
        return [this](ThreadBody body) -> std::optional<std::jthread> {
            if (asked.fetch_add(1) >= started) return std::nullopt;
            return startSystemThread(std::move(body));
        };
    }

    const int started;
    std::atomic<int> asked{0};
};

}  // namespace morvane::test
