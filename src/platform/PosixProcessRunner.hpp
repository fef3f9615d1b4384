#pragma once

#include <list>
#include <thread>

#include "platform/ProcessRunner.hpp"

namespace morvane {

// posix_spawn with one pipe for both output streams, standard input from /dev/null, and a reader
// thread per process that also reaps it.
class PosixProcessRunner final : public ProcessRunner {
  public:
    PosixProcessRunner() = default;
    // Waits for the processes it started to finish writing and end.
    ~PosixProcessRunner() override = default;
    PosixProcessRunner(const PosixProcessRunner&) = delete;
    PosixProcessRunner& operator=(const PosixProcessRunner&) = delete;

    [[nodiscard]] std::optional<std::string> start(const ProcessLaunch& launch,
                                                   OutputHandler onOutput,
                                                   ExitHandler onExit) override;

  private:
    std::list<std::jthread> readers_;  // touched only by the thread that calls start
};

}  // namespace morvane
