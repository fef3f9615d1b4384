// morvane-scan run as a user would run it, with wrong arguments and outputs it cannot write: one
// line on standard error, the documented exit status, and no partial or temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include "cli/ScanProcess.hpp"
#include "platform/WholeFile.hpp"
#include "removal/AdminScript.hpp"
#include "support/TempDir.hpp"
#include "support/UnprivilegedUser.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr int exitSuccess = 0;
constexpr int exitOutputFailed = 1;
constexpr int exitUsage = 2;
constexpr std::uint32_t x86_64 = 0x01000007;
// How often the folder is looked at while a save is awaited.
constexpr useconds_t savePollMicroseconds = 1000;

using test::runScan;
using test::ScanLaunch;

void expectOneLine(const std::string& text) {
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_TRUE(text.starts_with("morvane-scan: ")) << text;
    EXPECT_TRUE(text.ends_with("\n")) << text;
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class ScanCli : public ::testing::Test {
  protected:
    TempDir dir;
    std::string root = dir.makeDir("root");
    std::string outFolder = dir.makeDir("out");

    void SetUp() override {
        for (int i = 0; i < 3; ++i)
            dir.write("root/Old" + std::to_string(i) + ".app/Contents/MacOS/Old",
                      test::thinMachO(x86_64));
    }
};

struct UsageCase {
    const char* given;
    std::vector<std::string> args;  // "ROOT" and "OUT" stand for the fixture's folders
    const char* message;            // a part of the one line
};

std::vector<std::string> substituted(std::vector<std::string> args, const std::string& root,
                                     const std::string& out) {
    for (auto& arg : args) {
        if (arg == "OUT") arg = out;
        if (const auto at = arg.find("ROOT"); at != std::string::npos) arg.replace(at, 4, root);
    }
    return args;
}

// Given a wrong command line, the program should print one line, exit with 2, print nothing on
// standard output and create no output file.
TEST_F(ScanCli, GivenAUsageErrorWeShouldSayItInOneLineAndWriteNothing) {
    const UsageCase cases[] = {
        {"an unknown option", {"--bogus", "-o", "OUT", "ROOT"}, "unknown option '--bogus'"},
        {"a format without value", {"ROOT", "-o", "OUT", "--format"}, "--format needs a value"},
        {"an unknown format", {"--format", "xml", "-o", "OUT", "ROOT"}, "unknown format 'xml'"},
        {"zero threads", {"--threads", "0", "-o", "OUT", "ROOT"}, "--threads needs a number"},
        {"threads not a number", {"--threads", "x", "-o", "OUT", "ROOT"}, "--threads needs"},
        {"-o without a name", {"ROOT", "-o"}, "-o needs a file name"},
        {"-o with an empty name", {"-o", "", "ROOT"}, "-o needs a file name"},
        {"a missing root", {"-o", "OUT", "ROOT/missing"}, "not a folder: ROOT/missing"},
        {"a root that is a file",
         {"-o", "OUT", "ROOT/Old0.app/Contents/MacOS/Old"},
         "not a folder: ROOT/Old0.app/Contents/MacOS/Old"},
    };
    const std::string out = outFolder + "/result.csv";
    for (const auto& usage : cases) {
        SCOPED_TRACE(usage.given);
        const auto run = runScan(substituted(usage.args, root, out));
        EXPECT_EQ(run.status, exitUsage);
        expectOneLine(run.err);
        const std::string message = substituted({usage.message}, root, out).front();
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(namesIn(outFolder).empty());
    }
}

struct OutputCase {
    const char* given;
    std::string target;
};

// Given an output that cannot be written, the program should print one line, exit with 1 and
// leave the folder it tried to write into as it was.
TEST_F(ScanCli, GivenAnUnwritableOutputWeShouldExitWithOneAndLeaveNoFile) {
    const std::string notAFolder = dir.write("out/plain", "previous");
    const OutputCase cases[] = {
        {"a folder", outFolder},
        {"a file in a missing folder", outFolder + "/missing/result.csv"},
        {"a file below a regular file", notAFolder + "/result.csv"},
        {"a full device", "/dev/full"},
        {"a descriptor that is not open", "/dev/fd/1000"},
    };
    for (const auto& output : cases) {
        SCOPED_TRACE(output.given);
        const auto run = runScan({"-o", output.target, root});
        EXPECT_EQ(run.status, exitOutputFailed);
        expectOneLine(run.err);
        EXPECT_EQ(namesIn(outFolder), std::set<std::string>{"plain"});
        EXPECT_EQ(readWholeFile(notAFolder), "previous");
    }
    struct stat device {};
    ASSERT_EQ(stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
}

// Given standard output that cannot take the text, the program should say so and exit with 1.
TEST_F(ScanCli, GivenAFullStandardOutputWeShouldExitWithOne) {
    const auto run = runScan(ScanLaunch{.args = {root}, .stdoutPath = "/dev/full"});
    EXPECT_EQ(run.status, exitOutputFailed);
    expectOneLine(run.err);
}

// Given a file-size limit smaller than the output (SIGXFSZ not ignored, as a shell's ulimit
// leaves it), the previous output file should stay intact and no temporary file should be left
// beside it.
TEST_F(ScanCli, GivenAWriteLimitWeShouldKeepThePreviousOutputWhole) {
    for (int i = 0; i < 200; ++i)
        dir.write("root/Tool" + std::to_string(i) + std::string(60, 'x') + ".app/Contents/MacOS/T",
                  test::thinMachO(x86_64));
    const std::string target = dir.write("out/result.csv", "previous result\n");
    const auto run =
        runScan(ScanLaunch{.args = {"-o", target, root}, .limits = {{RLIMIT_FSIZE, 4096}}});
    EXPECT_EQ(run.status, exitOutputFailed) << "ended by signal " << run.signal;
    expectOneLine(run.err);
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(readWholeFile(target), "previous result\n");
    EXPECT_EQ(namesIn(outFolder), std::set<std::string>{"result.csv"});

    const auto unlimited = runScan({root});
    EXPECT_GT(unlimited.out.size(), 4096u) << "the output fits the limit; the test proves nothing";
}

ino_t inodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0);
    return info.st_ino;
}

// Given an existing regular file, the output should replace it as a new file (never rewriting it
// in place) with exactly the text standard output gets, keeping its permissions.
TEST_F(ScanCli, GivenAnExistingFileWeShouldReplaceItWhole) {
    const auto toStdout = runScan({root});
    ASSERT_EQ(toStdout.status, exitSuccess);
    ASSERT_NE(toStdout.out.find("Old0.app"), std::string::npos);
    const std::string target = dir.write("out/result.csv", "previous");
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    const auto before = inodeOf(target);

    const auto run = runScan({"-o", target, root});
    EXPECT_EQ(run.status, exitSuccess);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readWholeFile(target), toStdout.out);
    EXPECT_NE(inodeOf(target), before);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(namesIn(outFolder), std::set<std::string>{"result.csv"});
}

// Given a FIFO or a device, the output should be written into it, and it should stay what it was.
TEST_F(ScanCli, GivenAFifoOrDeviceWeShouldWriteIntoItAndKeepIt) {
    const auto toStdout = runScan({root});
    ASSERT_EQ(toStdout.status, exitSuccess);
    const std::string fifo = outFolder + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    auto scan = std::async(std::launch::async, [&] { return runScan({"-o", fifo, root}); });
    std::ifstream reader(fifo, std::ios::binary);  // opens once the writer has opened
    const std::string received((std::istreambuf_iterator<char>(reader)),
                               std::istreambuf_iterator<char>());
    const auto run = scan.get();
    EXPECT_EQ(run.status, exitSuccess);
    EXPECT_EQ(received, toStdout.out);
    struct stat info {};
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(namesIn(outFolder), std::set<std::string>{"pipe"});

    EXPECT_EQ(runScan({"-o", "/dev/null", root}).status, exitSuccess);
    ASSERT_EQ(stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

struct DescriptorCase {
    const char* target;
    const char* redirection;  // where the shell sends the descriptor, appending to the log
    const char* after;        // the shell's own line after the run, on the same descriptor
};

// Given -o naming an open descriptor, the output should go into that descriptor as it is: a log
// that it appends to keeps its earlier lines, and what the shell writes after follows.
TEST_F(ScanCli, GivenADescriptorAsOutputWeShouldAppendToWhatItIsOpenOn) {
    const auto toStdout = runScan({"--no-signatures", root});
    ASSERT_EQ(toStdout.status, exitSuccess);
    ASSERT_NE(toStdout.out.find("Old0.app"), std::string::npos);
    const DescriptorCase cases[] = {
        {"-", ">>", "echo after"},
        {"/dev/stdout", ">>", "echo after"},
        {"/dev/stderr", "2>>", "echo after >&2"},
        {"/dev/fd/1", ">>", "echo after"},
        {"/dev/fd/3", "3>>", "echo after >&3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string log = dir.write("out/log", "before\n");
        const std::string command = "{ " + test::quotedScanBinary() + " --no-signatures -o " +
                                    c.target + " " + shellQuote(root) + "; " + c.after + "; } " +
                                    c.redirection + " " + shellQuote(log);
        EXPECT_EQ(test::runShell(command), 0);
        EXPECT_EQ(readWholeFile(log), "before\n" + toStdout.out + "after\n");
        EXPECT_EQ(namesIn(outFolder), std::set<std::string>{"log"});
    }
}

// Runs `command` under strace, which holds the first fsync for a while: the moment a save has
// written its temporary file and not yet renamed it. The program's pid is written to `pidFile`.
pid_t startWithSlowFsync(const std::string& pidFile, const std::vector<std::string>& args,
                         const std::string& dataHome) {
    std::string command = "echo $$ > " + shellQuote(pidFile) + "; exec " + test::quotedScanBinary();
    for (const auto& arg : args) command += " " + shellQuote(arg);
    const pid_t child = fork();
    if (child == 0) {
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execlp("strace", "strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync", "-e",
               "inject=fsync:delay_enter=3000000:when=1", "/bin/sh", "-c", command.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Whether `child` has ended, leaving it to be reaped.
bool hasEnded(pid_t child) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

bool straceCanTrace() { return test::runShell("strace -qq -o /dev/null true 2>/dev/null") == 0; }

std::optional<std::string> temporaryIn(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().starts_with(temporaryFilePrefix))
            return entry.path().string();
    return std::nullopt;
}

struct InterruptCase {
    const char* given;
    bool cache;  // the save is the cache's; otherwise the -o output's
    int signal;
};

// Given an interrupt while a save is under way, the program should remove its temporary file,
// keep the previous file whole, and end as the signal ends it.
TEST_F(ScanCli, GivenAnInterruptDuringASaveWeShouldLeaveNoTemporaryFile) {
    if (!straceCanTrace()) GTEST_SKIP() << "strace cannot trace here";
    const InterruptCase cases[] = {
        {"SIGINT while -o is written", false, SIGINT},
        {"SIGTERM while -o is written", false, SIGTERM},
        {"SIGINT while the cache is saved", true, SIGINT},
        {"SIGTERM while the cache is saved", true, SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const TempDir work;
        const std::string dataHome = work.makeDir("data");
        const std::string target = c.cache ? work.write("data/Morvane/last-scan.json", "previous")
                                           : work.write("out/result.csv", "previous");
        const std::string folder = fs::path(target).parent_path().string();
        const auto args = c.cache ? std::vector<std::string>{"--cache", "--no-signatures", root}
                                  : std::vector<std::string>{"-o", target, "--no-signatures", root};
        const pid_t tracer = startWithSlowFsync(work / "pid", args, dataHome);
        ASSERT_GT(tracer, 0);
        // However long the program takes to reach its save: it is held there once it does.
        std::optional<std::string> temporary;
        while (!(temporary = temporaryIn(folder)) && !hasEnded(tracer))
            usleep(savePollMicroseconds);
        ASSERT_TRUE(temporary) << "no save was seen under way";
        const pid_t program = std::stoi(readWholeFile(work / "pid").value_or("0"));
        ASSERT_GT(program, 0);
        ASSERT_EQ(kill(program, c.signal), 0);
        int status = 0;
        ASSERT_EQ(waitpid(tracer, &status, 0), tracer);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_FALSE(fs::exists(*temporary));
        EXPECT_EQ(readWholeFile(target), "previous");
        EXPECT_EQ(temporaryIn(folder), std::nullopt);
    }
}

struct ThreadLimitCase {
    const char* given;
    rlim_t processes;  // the user's limit on tasks: the main thread, the Scanner's lane, the scan
    int status;
    const char* message;  // the whole of standard error
    bool fullOutput;      // else the CSV header alone
};

// Given a user who may not start the threads a run wants, the run should never abort: the walk
// does with the helpers it got, and a scan without a thread of its own ends at once, says so, and
// still writes its (empty) output.
TEST_F(ScanCli, GivenAThreadLimitWeShouldCarryOnOrEndWithAMessageNeverAbort) {
    constexpr int threadLimitPurpose = 1;  // not the user other tests run as
    const auto user = test::unprivilegedUser(threadLimitPurpose);
    if (!user) GTEST_SKIP() << "only root can run the program as a user of its own";
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read |
                                    fs::perms::others_exec | fs::perms::group_read |
                                    fs::perms::group_exec);
    const auto unlimited = runScan({"--no-signatures", root});
    ASSERT_EQ(unlimited.status, exitSuccess);
    const ThreadLimitCase cases[] = {
        {"no thread at all", 1, 4,
         "morvane-scan: The scan could not start: the system cannot create another thread.\n",
         false},
        {"the Scanner's own threads and no helper", 3, exitSuccess, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto run = runScan(ScanLaunch{.args = {"--no-signatures", "--threads", "8", root},
                                            .limits = {{RLIMIT_NPROC, c.processes}},
                                            .user = user,
                                            // A leak check at exit needs a thread of its own.
                                            .environment = {{"ASAN_OPTIONS", "detect_leaks=0"}}});
        EXPECT_EQ(run.signal, 0) << "ended by a signal";
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, c.fullOutput ? unlimited.out
                                        : "category,bundle,vendor,fix,cpu,apple_signed,created,"
                                          "legacy_count,path\n");
    }
}

}  // namespace
}  // namespace morvane
