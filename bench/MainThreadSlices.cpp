/*
 * Measures how long the main thread is kept busy, by processor time per outermost event dispatch
 * and by wall-clock gaps between timer ticks. The application brackets each dispatch with the
 * recorder's enter and leave calls, and a scope object subtracts the bench's own work from both
 * measures.
 */
#include "MainThreadSlices.hpp"

#include <time.h>

#include <QThread>
#include <algorithm>

namespace morvane::bench {

long long threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

void SliceRecorder::enterDispatch(const QObject* receiver) {
    // Only the outermost call starts a slice; a nested one just raises the depth, which
    // leaveDispatch lowers again, so the calls must pair up.
    if (depth_++ > 0) return;
    startNs_ = threadCpuNs();
    excludedNs_ = 0;
    watchedDispatch_ = std::find(watched_.begin(), watched_.end(), receiver) != watched_.end();
}

void SliceRecorder::leaveDispatch() {
    if (--depth_ > 0) return;
    // With 9 ms used since the start and 2 ms excluded, the slice is 7 ms.
    const long long slice = threadCpuNs() - startNs_ - excludedNs_;
    longestNs_ = std::max(longestNs_, slice);
    if (watchedDispatch_) longestWatchedNs_ = std::max(longestWatchedNs_, slice);
}

bool SlicedApplication::notify(QObject* receiver, QEvent* event) {
    // The recorder has no lock, so only the application's own thread may reach it.
    if (QThread::currentThread() != thread()) return QApplication::notify(receiver, event);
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
    excludedNs_ = 0;
    sinceTick_.restart();
}

void TimerGaps::tick() {
    longestNs_ = std::max(longestNs_, sinceTick_.nsecsElapsed() - excludedNs_);
    excludedNs_ = 0;
    sinceTick_.restart();
}

UntimedScope::UntimedScope(SliceRecorder& slices, TimerGaps& gaps)
    : slices_(slices), gaps_(gaps), startCpuNs_(threadCpuNs()) {
    wall_.start();
}

// Must run before the surrounding dispatch ends, because the next outermost enterDispatch clears
// the excluded time.
UntimedScope::~UntimedScope() {
    slices_.exclude(threadCpuNs() - startCpuNs_);
    gaps_.exclude(wall_.nsecsElapsed());
}

}  // namespace morvane::bench
