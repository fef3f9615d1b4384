#include "platform/PosixProcessRunner.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/ChildProcess.hpp"

namespace morvane {

namespace {

constexpr std::size_t readChunk = 64 * 1024;
constexpr const char* nullDevice = "/dev/null";

class SpawnActions {
  public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    // Both output streams into `writeEnd`, input from the null device. The pipe's own
    // descriptors are close-on-exec, so only the two duplicates reach the child.
    [[nodiscard]] bool mergeOutputInto(int writeEnd) {
        return posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, nullDevice, O_RDONLY, 0) ==
                   0 &&
               posix_spawn_file_actions_adddup2(&actions_, writeEnd, STDOUT_FILENO) == 0 &&
               posix_spawn_file_actions_adddup2(&actions_, writeEnd, STDERR_FILENO) == 0;
    }
    [[nodiscard]] const posix_spawn_file_actions_t* get() const { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
};

void readUntilEnd(int readEnd, const ProcessRunner::OutputHandler& onOutput) {
    std::array<char, readChunk> buffer{};
    for (;;) {
        const ssize_t got = ::read(readEnd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        onOutput(std::string(buffer.data(), static_cast<std::size_t>(got)));
    }
}

}  // namespace

std::optional<std::string> PosixProcessRunner::start(const ProcessLaunch& launch,
                                                     OutputHandler onOutput, ExitHandler onExit) {
    std::array<int, 2> pipeEnds{};
    if (::pipe2(pipeEnds.data(), O_CLOEXEC) != 0) return errorDescription(errno);
    const int readEnd = pipeEnds[0];
    const int writeEnd = pipeEnds[1];

    SpawnActions actions;
    SpawnedChild child;
    if (actions.mergeOutputInto(writeEnd))
        child = spawnChild(launch.executable, launch.arguments, launch.environment, actions.get());
    else
        child.error = ENOMEM;
    ::close(writeEnd);  // the child holds the only write end now, so its exit ends our reads
    if (child.error != 0) {
        ::close(readEnd);
        return errorDescription(child.error);
    }

    readers_.emplace_back(
        [readEnd, pid = child.pid, onOutput = std::move(onOutput), onExit = std::move(onExit)] {
            readUntilEnd(readEnd, onOutput);
            ::close(readEnd);
            onExit(waitForExitStatus(pid));
        });
    return std::nullopt;
}

}  // namespace morvane
