#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <thread>

namespace morvane {

using ThreadBody = std::function<void(std::stop_token)>;

// Starts a thread that runs `body` with the thread's own stop token; nothing, and `body` never
// runs, when the system cannot create another thread (a per-user process limit, say). Work that
// starts threads takes a starter, so tests can make thread creation fail on purpose.
using ThreadStarter = std::function<std::optional<std::jthread>(ThreadBody body)>;

// The system's threads.
[[nodiscard]] std::optional<std::jthread> startSystemThread(ThreadBody body);

}  // namespace morvane
