#include "scan/BackgroundLane.hpp"

#include "platform/ThreadPriority.hpp"
#include "platform/ThreadStart.hpp"

namespace morvane {

BackgroundLane::BackgroundLane()
    : thread_(startSystemThread([this](std::stop_token stop) { loop(stop); })) {}

BackgroundLane::~BackgroundLane() {
    if (!thread_) return;
    thread_->request_stop();
    thread_->join();
}

void BackgroundLane::run(std::function<void()> job) {
    if (!thread_) {
        job();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    waiting_.notify_one();
}

void BackgroundLane::loop(const std::stop_token& stop) {
    lowerCurrentThreadPriority();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            if (!waiting_.wait(lock, stop, [this] { return !jobs_.empty(); })) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace morvane
