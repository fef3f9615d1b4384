#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <vector>

namespace morvane::bench {

// The calling thread's processor time so far, in nanoseconds.
[[nodiscard]] long long threadCpuNs();

// The main thread's longest busy slice: the thread's processor time (CLOCK_THREAD_CPUTIME_ID)
// spent in one outermost event dispatch. Events sent from inside a dispatch belong to it; the
// bench's own work inside a dispatch (see UntimedScope) does not.
class SliceRecorder {
  public:
    void enterDispatch(const QObject* receiver = nullptr);
    void leaveDispatch();
    // Processor time of the dispatch under way that is not the program's.
    void exclude(long long ns) { excludedNs_ += ns; }
    // Forgets the longest slices so far; a dispatch under way still counts when it ends.
    void reset() {
        longestNs_ = 0;
        longestWatchedNs_ = 0;
    }
    [[nodiscard]] double longestMs() const { return static_cast<double>(longestNs_) / 1e6; }

    // Slices whose outermost receiver is one of these are also kept apart (compared by address
    // only; give none before they go).
    void watch(std::vector<const QObject*> receivers) { watched_ = std::move(receivers); }
    [[nodiscard]] double longestWatchedMs() const {
        return static_cast<double>(longestWatchedNs_) / 1e6;
    }

  private:
    int depth_ = 0;
    bool watchedDispatch_ = false;
    long long startNs_ = 0;
    long long excludedNs_ = 0;
    long long longestNs_ = 0;
    long long longestWatchedNs_ = 0;
    std::vector<const QObject*> watched_;
};

// A QApplication that times every event dispatch of the main thread, and only those: events
// delivered on other threads are the program's background work.
class SlicedApplication final : public QApplication {
  public:
    SlicedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
    [[nodiscard]] SliceRecorder& slices() { return slices_; }

  private:
    SliceRecorder slices_;
};

// The wall-clock longest gap between two ticks of a 5 ms timer: how long the window could not
// react, whatever kept it (work, waiting on a lock, a core taken by others).
class TimerGaps final : public QObject {
  public:
    static constexpr int intervalMs = 5;

    explicit TimerGaps(QObject* parent = nullptr);
    // Starts a new measure from now.
    void reset();
    // Wall-clock time since the last tick that was the bench's own work, not the program's.
    void exclude(qint64 ns) { excludedNs_ += ns; }
    [[nodiscard]] double longestMs() const { return static_cast<double>(longestNs_) / 1e6; }

  private:
    void tick();

    QTimer timer_;
    QElapsedTimer sinceTick_;
    qint64 excludedNs_ = 0;
    qint64 longestNs_ = 0;
};

// The bench's own work on the main thread (checking whether a phase is done, say), left out of
// the slice of the dispatch it runs in and out of the timer gap it falls in.
class UntimedScope {
  public:
    UntimedScope(SliceRecorder& slices, TimerGaps& gaps);
    ~UntimedScope();
    UntimedScope(const UntimedScope&) = delete;
    UntimedScope& operator=(const UntimedScope&) = delete;

  private:
    SliceRecorder& slices_;
    TimerGaps& gaps_;
    long long startCpuNs_;
    QElapsedTimer wall_;
};

}  // namespace morvane::bench
