#include "platform/BlockingMainQueue.hpp"

namespace morvane {

void BlockingMainQueue::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(work));
    }
    ready_.notify_one();
}

void BlockingMainQueue::runUntil(const std::function<bool()>& done) {
    while (!done()) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return !pending_.empty(); });
            work = std::move(pending_.front());
            pending_.pop_front();
        }
        work();
    }
}

}  // namespace morvane
