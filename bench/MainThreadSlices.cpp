#include "MainThreadSlices.hpp"

#include <time.h>

#include <algorithm>

namespace morvane::bench {

long long threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

void SliceRecorder::enterDispatch() {
    if (depth_++ == 0) startNs_ = threadCpuNs();
}

void SliceRecorder::leaveDispatch() {
    if (--depth_ == 0) longestNs_ = std::max(longestNs_, threadCpuNs() - startNs_);
}

bool SlicedApplication::notify(QObject* receiver, QEvent* event) {
    slices_.enterDispatch();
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
