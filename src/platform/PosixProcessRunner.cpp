#include "platform/PosixProcessRunner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "platform/ChildProcess.hpp"

namespace morvane {

namespace {

constexpr std::size_t readChunk = 64 * 1024;
constexpr const char* nullDevice = "/dev/null";
// How often the reader looks whether the process has ended while its output is quiet.
constexpr int exitCheckMilliseconds = 20;
// After the process has ended, what is already in the pipe is read for at most this long;
// processes it left running may hold the pipe open and write for ever.
constexpr auto drainGrace = std::chrono::milliseconds(150);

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

enum class ReadResult { data, empty, ended };

// One read of what is there; `empty` when a non-blocking read finds nothing.
ReadResult readOnce(int readEnd, const ProcessRunner::OutputHandler& onOutput) {
    std::array<char, readChunk> buffer{};
    for (;;) {
        const ssize_t got = ::read(readEnd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadResult::empty;
        if (got <= 0) return ReadResult::ended;
        onOutput(std::string(buffer.data(), static_cast<std::size_t>(got)));
        return ReadResult::data;
    }
}

// The exit status when the process has ended (and is reaped), else nothing.
std::optional<int> exitStatusIfEnded(pid_t pid) {
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = ::waitpid(pid, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0) return std::nullopt;
    if (reaped < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return WTERMSIG(status);
    return -1;
}

// What the process wrote before it ended is in the pipe already: read that, for a short grace at
// most, and leave whatever processes it left behind write later.
void readWhatIsLeft(int readEnd, const ProcessRunner::OutputHandler& onOutput) {
    ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + drainGrace;
    while (std::chrono::steady_clock::now() < deadline)
        if (readOnce(readEnd, onOutput) != ReadResult::data) return;
}

// Reads the output as it comes until the process itself has ended, then reports its status.
void follow(int readEnd, pid_t pid, const ProcessRunner::OutputHandler& onOutput,
            const ProcessRunner::ExitHandler& onExit) {
    for (;;) {
        pollfd output{readEnd, POLLIN, 0};
        const int ready = ::poll(&output, 1, exitCheckMilliseconds);
        if (ready > 0 && readOnce(readEnd, onOutput) == ReadResult::ended) {
            // Nobody writes any more; only the end of the process is left to wait for.
            ::close(readEnd);
            onExit(waitForExitStatus(pid));
            return;
        }
        if (const auto status = exitStatusIfEnded(pid)) {
            readWhatIsLeft(readEnd, onOutput);
            ::close(readEnd);
            onExit(*status);
            return;
        }
    }
}

}  // namespace

PosixProcessRunner::PosixProcessRunner(ThreadStarter startThread)
    : startThread_(std::move(startThread)) {}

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
    ::close(writeEnd);  // the child holds the only write end now
    if (child.error != 0) {
        ::close(readEnd);
        return errorDescription(child.error);
    }

    auto reader = startThread_([readEnd, pid = child.pid, onOutput = std::move(onOutput),
                                onExit = std::move(onExit)](const std::stop_token&) {
        follow(readEnd, pid, onOutput, onExit);
    });
    if (!reader) {
        // Nobody could follow it: it is ended rather than left to run unseen.
        ::kill(child.pid, SIGKILL);
        (void)waitForExitStatus(child.pid);
        ::close(readEnd);
        return errorDescription(EAGAIN);
    }
    readers_.push_back(std::move(*reader));
    return std::nullopt;
}

}  // namespace morvane
