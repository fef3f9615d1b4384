#pragma once

#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/ThreadStart.hpp"

namespace morvane::test {

// A thread starter whose threads say when their work has returned, so a test can wait until a
// background task has posted everything it ever will. Must outlive the threads it starts.
class WatchedThreads {
  public:
    [[nodiscard]] ThreadStarter starter() {
        return [this](ThreadBody body) -> std::optional<std::jthread> {
            {
                std::lock_guard lock(mutex_);
                ++running_;
            }
            auto thread =
                startSystemThread([this, body = std::move(body)](std::stop_token stop) mutable {
                    std::exchange(body, {})(std::move(stop));  // what it holds goes first
                    ended();
                });
            if (!thread) ended();
            return thread;
        };
    }

    // Blocks until every thread started so far has returned from its work.
    void waitUntilAllEnded() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return running_ == 0; });
    }

  private:
    void ended() {
        std::lock_guard lock(mutex_);
        --running_;
        ended_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable ended_;
    int running_ = 0;
};

}  // namespace morvane::test
