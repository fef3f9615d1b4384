#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

struct ProcessLaunch {
    std::string executable;                // absolute path; no search, no shell
    std::vector<std::string> arguments;    // passed as they are
    std::vector<std::string> environment;  // "NAME=value" entries, the child's whole environment
};

// Starts child processes whose standard output and standard error share one pipe.
class ProcessRunner {
  public:
    using OutputHandler = std::function<void(std::string chunk)>;
    using ExitHandler = std::function<void(int exitStatus)>;

    virtual ~ProcessRunner() = default;
    // Starts the process. Absent on success, else the description of why it could not start (and
    // then no handler is ever called). Otherwise, on a background thread, `onOutput` receives each
    // chunk as it is read, in order, and then `onExit` the exit status once the process is gone
    // and what it wrote has been read (a signal's number when a signal ended it); output that
    // processes it left running write later is not handed on.
    [[nodiscard]] virtual std::optional<std::string> start(const ProcessLaunch& launch,
                                                           OutputHandler onOutput,
                                                           ExitHandler onExit) = 0;
};

}  // namespace morvane
