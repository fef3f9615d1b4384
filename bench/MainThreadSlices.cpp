#include "MainThreadSlices.hpp"

#include <time.h>

#include <algorithm>

namespace morvane::bench {

long long threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

void SliceRecorder::enterDispatch(const QObject* receiver) {
    if (depth_++ > 0) return;
    startNs_ = threadCpuNs();
    watchedDispatch_ = std::find(watched_.begin(), watched_.end(), receiver) != watched_.end();
}

void SliceRecorder::leaveDispatch() {
    if (--depth_ > 0) return;
    const long long slice = threadCpuNs() - startNs_;
    longestNs_ = std::max(longestNs_, slice);
    if (watchedDispatch_) longestWatchedNs_ = std::max(longestWatchedNs_, slice);
}

bool SlicedApplication::notify(QObject* receiver, QEvent* event) {
    slices_.enterDispatch(receiver);
    const bool handled = QApplication::notify(receiver, event);
    slices_.leaveDispatch();
    return handled;
}

TimerGaps::TimerGaps(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &TimerGaps::tick);
    timer_.start();
    sinceTick_.start();
}

void TimerGaps::reset() {
    longestNs_ = 0;
    sinceTick_.restart();
}

void TimerGaps::tick() {
    longestNs_ = std::max(longestNs_, sinceTick_.nsecsElapsed());
    sinceTick_.restart();
}

}  // namespace morvane::bench
