#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace morvane {

struct SpawnedChild {
    pid_t pid = -1;
    int error = 0;  // errno of a failed start; 0 when the child runs
};

// Starts `program` (an absolute path; no search, no shell) with argv = program + arguments.
// `environment` entries are "NAME=value"; absent inherits ours. `actions` may be null.
[[nodiscard]] SpawnedChild spawnChild(const std::string& program,
                                      const std::vector<std::string>& arguments,
                                      const std::optional<std::vector<std::string>>& environment,
                                      const posix_spawn_file_actions_t* actions);

// Waits until the child has ended and reaps it. Its exit code, or the signal number when a
// signal ended it (so any abnormal end is non-zero).
[[nodiscard]] int waitForExitStatus(pid_t pid);

// The system's description of an errno value.
[[nodiscard]] std::string errorDescription(int error);

struct ChildOutcome {
    std::optional<std::string> launchError;  // present when the program could not be started
    int exitStatus = 0;                      // meaningful only without a launch error
};

// Runs the program with our environment and standard streams and blocks until it ends.
[[nodiscard]] ChildOutcome runToCompletion(const std::string& program,
                                           const std::vector<std::string>& arguments);

}  // namespace morvane
