#include "platform/ChildProcess.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace morvane {

namespace {

std::vector<char*> nullTerminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

SpawnedChild spawnChild(const std::string& program, const std::vector<std::string>& arguments,
                        const std::optional<std::vector<std::string>>& environment,
                        const posix_spawn_file_actions_t* actions) {
    std::vector<std::string> argvTexts{program};
    argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
    auto argv = nullTerminated(argvTexts);

    std::vector<std::string> envTexts = environment.value_or(std::vector<std::string>{});
    auto envp = nullTerminated(envTexts);

    SpawnedChild child;
    child.error = posix_spawn(&child.pid, program.c_str(), actions, nullptr, argv.data(),
                              environment ? envp.data() : environ);
    if (child.error != 0) child.pid = -1;
    return child;
}

int waitForExitStatus(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return WTERMSIG(status);
    return -1;
}

std::string errorDescription(int error) { return std::strerror(error); }

ChildOutcome runToCompletion(const std::string& program,
                             const std::vector<std::string>& arguments) {
    const SpawnedChild child = spawnChild(program, arguments, std::nullopt, nullptr);
    if (child.error != 0) return {errorDescription(child.error), 0};
    return {std::nullopt, waitForExitStatus(child.pid)};
}

}  // namespace morvane
