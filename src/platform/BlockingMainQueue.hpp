#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/MainQueue.hpp"

namespace morvane {

// The main queue of a program without an event loop: its main thread blocks in runUntil and runs
// whatever background threads post, in posting order.
class BlockingMainQueue final : public MainQueue {
  public:
    void post(std::function<void()> work) override;
    // Runs posted work on the calling thread until `done` returns true after some work ran.
    void runUntil(const std::function<bool()>& done);

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> pending_;
};

}  // namespace morvane
