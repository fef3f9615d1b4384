#include "cli/ScanProcess.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/WholeFile.hpp"
#include "removal/AdminScript.hpp"
#include "support/TempDir.hpp"
#include "support/UnprivilegedUser.hpp"

namespace morvane::test {

namespace {

[[noreturn]] void execScan(const ScanLaunch& launch, const std::string& outPath,
                           const std::string& errPath) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0 || dup2(in, STDIN_FILENO) < 0 ||
        dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
        _exit(127);
    for (const auto& [name, value] : launch.environment) setenv(name.c_str(), value.c_str(), 1);
    if (launch.user && !becomeUser(*launch.user)) _exit(126);
    for (const auto& [resource, value] : launch.limits) {
        const rlimit limit{value, value};
        if (setrlimit(resource, &limit) != 0) _exit(125);
    }
    std::vector<std::string> argv = {launch.binary};
    argv.insert(argv.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> pointers;
    for (auto& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    _exit(127);
}

}  // namespace

ScanRun runScan(const ScanLaunch& launch) {
    const TempDir capture;
    // The run may be another user's: it must be able to create its output files here.
    std::filesystem::permissions(capture.path(), std::filesystem::perms::all);
    const std::string outPath = launch.stdoutPath.empty() ? capture / "stdout" : launch.stdoutPath;
    const std::string errPath = capture / "stderr";
    ScanRun run;
    const pid_t child = fork();
    if (child == 0) execScan(launch, outPath, errPath);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return run;
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    if (launch.stdoutPath.empty()) run.out = readWholeFile(outPath).value_or("");
    run.err = readWholeFile(errPath).value_or("");
    return run;
}

ScanRun runScan(std::vector<std::string> args) { return runScan(ScanLaunch{std::move(args)}); }

std::string quotedScanBinary() { return shellQuote(MORVANE_SCAN_BINARY); }

int runShell(const std::string& command) {
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace morvane::test
