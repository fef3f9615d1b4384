#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvane::test {

// The real morvane-scan, run as a user would run it.
struct ScanLaunch {
    std::vector<std::string> args{};
    std::string stdoutPath{};                      // empty: captured into ScanRun::out
    std::vector<std::pair<int, rlim_t>> limits{};  // setrlimit before the program starts
    std::optional<uid_t> user{};                   // run as this user (we must be root)
    std::vector<std::pair<std::string, std::string>> environment{};  // set on top of ours
    std::string binary = MORVANE_SCAN_BINARY;                        // or a test build of it
};

struct ScanRun {
    int status = -1;  // exit status; -1 when the program did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// Runs morvane-scan to its end with standard input from /dev/null and the outputs in files.
[[nodiscard]] ScanRun runScan(const ScanLaunch& launch);
[[nodiscard]] ScanRun runScan(std::vector<std::string> args);

// The program's path quoted for /bin/sh.
[[nodiscard]] std::string quotedScanBinary();

// Runs a /bin/sh command line; its exit status (-1 when it did not exit normally).
[[nodiscard]] int runShell(const std::string& command);

}  // namespace morvane::test
