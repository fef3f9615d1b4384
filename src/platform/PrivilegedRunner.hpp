#pragma once

#include <string>

#include "platform/ChildProcess.hpp"

namespace morvane {

// Runs a shell script with administrator rights after the system has asked for them.
class PrivilegedRunner {
  public:
    virtual ~PrivilegedRunner() = default;
    // Runs /bin/sh with `scriptPath` as its one argument and blocks until the runner ends. A
    // cancelled or refused prompt ends the runner with a non-zero status.
    [[nodiscard]] virtual ChildOutcome runScript(const std::string& scriptPath) = 0;
};

// The shell every privileged runner starts.
inline constexpr const char* privilegedShell = "/bin/sh";

}  // namespace morvane
