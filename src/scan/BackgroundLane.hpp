#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/ThreadStart.hpp"

namespace morvane {

// One low-priority thread that runs the jobs handed to it one after the other, in the order they
// were handed over; a job hands its result to the main thread itself. The destructor runs every
// job still waiting before it returns, so a lane that outlives the windows (the application's
// closing lane) ends with their last saves on disk. When the system cannot create the thread,
// each job runs at once on the thread that hands it over.
class BackgroundLane {
  public:
    explicit BackgroundLane(const ThreadStarter& startThread = startSystemThread);
    ~BackgroundLane();
    BackgroundLane(const BackgroundLane&) = delete;
    BackgroundLane& operator=(const BackgroundLane&) = delete;

    void run(std::function<void()> job);

  private:
    void loop(const std::stop_token& stop);

    std::mutex mutex_;
    std::condition_variable_any waiting_;
    std::deque<std::function<void()>> jobs_;
    std::optional<std::jthread> thread_;  // last, so it starts after the fields it reads
};

}  // namespace morvane
