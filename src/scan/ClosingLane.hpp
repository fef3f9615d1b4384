#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/ThreadStart.hpp"

namespace morvane {

// Takes what is left to do when a window goes (its Scanner's last save, the freeing of its
// results) off the main thread, so closing one window never stalls the others. Runs the jobs one
// after the other on a low-priority thread of its own; its destructor runs every job still
// waiting before it returns, so the program that owns it ends with every last save on disk. When
// the system cannot create the thread, each job runs at once on the thread that hands it over.
class ClosingLane {
  public:
    explicit ClosingLane(const ThreadStarter& startThread = startSystemThread);
    ~ClosingLane();
    ClosingLane(const ClosingLane&) = delete;
    ClosingLane& operator=(const ClosingLane&) = delete;

    void run(std::function<void()> job);

  private:
    void loop(const std::stop_token& stop);

    std::mutex mutex_;
    std::condition_variable_any waiting_;
    std::deque<std::function<void()>> jobs_;
    std::optional<std::jthread> thread_;  // last, so it starts after the fields it reads
};

}  // namespace morvane
