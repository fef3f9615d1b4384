#include "scan/BackgroundLane.hpp"

#include "platform/ThreadPriority.hpp"

namespace morvane {

BackgroundLane::BackgroundLane(const ThreadStarter& startThread)
    : thread_(startThread([this](std::stop_token stop) { loop(stop); })) {}

BackgroundLane::~BackgroundLane() {
    if (!thread_) return;
    thread_->request_stop();
    thread_->join();  // the thread runs what waits before it ends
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
            waiting_.wait(lock, stop, [this] { return !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopped with nothing left to run
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace morvane
