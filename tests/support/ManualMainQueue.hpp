#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/MainQueue.hpp"

namespace morvane::test {

// A main queue the test drains by hand, so publication order is observable without sleeps.
class ManualMainQueue final : public MainQueue {
  public:
    void post(std::function<void()> work) override {
        {
            std::lock_guard lock(mutex_);
            pending_.push_back(std::move(work));
        }
        posted_.notify_one();
    }
    // Waits until a background thread has posted something, then runs it.
    void runNextWhenPosted() {
        {
            std::unique_lock lock(mutex_);
            posted_.wait(lock, [this] { return !pending_.empty(); });
        }
        runOne();
    }
    // Runs one posted unit; false when none was waiting.
    bool runOne() {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) return false;
            work = std::move(pending_.front());
            pending_.pop_front();
        }
        work();
        return true;
    }
    // Runs everything posted so far and whatever that posts.
    int drain() {
        int ran = 0;
        while (runOne()) ++ran;
        return ran;
    }
    // Takes out everything waiting to run. Posted again later, it runs as if its threads had
    // posted it only then, after whatever ran meanwhile.
    [[nodiscard]] std::deque<std::function<void()>> takePending() {
        std::lock_guard lock(mutex_);
        return std::exchange(pending_, {});
    }
    // Posts again, in their order, the units takePending took.
    void repost(std::deque<std::function<void()>> taken) {
        for (auto& work : taken) post(std::move(work));
    }
    // Waits until at least `count` units wait to be run.
    void waitUntilPending(std::size_t count) {
        std::unique_lock lock(mutex_);
        posted_.wait(lock, [this, count] { return pending_.size() >= count; });
    }
    [[nodiscard]] std::size_t pendingCount() {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> pending_;
};

}  // namespace morvane::test
