#pragma once

#include <list>
#include <thread>

#include "platform/ProcessRunner.hpp"
#include "platform/ThreadStart.hpp"

namespace morvane {

// posix_spawn with one pipe for both output streams, standard input from /dev/null, and a reader
// thread per process that also reaps it. The exit is reported when the process itself ends,
// after what is already in the pipe has been read (for at most a short grace): processes it left
// running may hold the pipe open, and their later output is dropped. A process whose reader
// cannot be started is ended at once and reported as not started.
class PosixProcessRunner final : public ProcessRunner {
  public:
    explicit PosixProcessRunner(ThreadStarter startThread = startSystemThread);
    // Waits for the processes it started to finish writing and end.
    ~PosixProcessRunner() override = default;
    PosixProcessRunner(const PosixProcessRunner&) = delete;
    PosixProcessRunner& operator=(const PosixProcessRunner&) = delete;

    [[nodiscard]] std::optional<std::string> start(const ProcessLaunch& launch,
                                                   OutputHandler onOutput,
                                                   ExitHandler onExit) override;

  private:
    ThreadStarter startThread_;
    std::list<std::jthread> readers_;  // touched only by the thread that calls start
};

}  // namespace morvane
