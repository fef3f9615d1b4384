/*
 * Drives ReinstallRunner with real child processes made from shell scripts, and with a scripted
 * ProcessRunner where the exact read boundaries matter. runReinstall logs the command and sets the
 * updating flag at once; output and exit status then come from another thread through the main
 * queue, so the fields change further when a test drains it. Launch failures bypass the queue and
 * are in the log when the call returns. The runner must stay alive until the drain, since work
 * posted for a runner that has gone is dropped.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "homebrew/Reinstall.hpp"
#include "platform/PosixProcessRunner.hpp"
#include "support/ExecutableScript.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

struct WindowFields final : ReinstallState {
    void replaceLog(std::string text) override { log = std::move(text); }
    void appendToLog(std::string_view text) override { log += text; }
    void setUpdating(bool value) override {
        updating = value;
        ++updatingWrites;
    }
    void markUpdated(const std::string& root) override { updatedIDs.insert(root); }

    std::string log;
    bool updating = false;
    // Counts writes because the flag alone cannot tell "never set" from "set and cleared again".
    int updatingWrites = 0;
    std::set<std::string> updatedIDs;
};

// Handed to runReinstall and expected back unchanged through markUpdated; no test creates this
// file.
constexpr const char* root = "/usr/local/Cellar/wget/1.21.4/bin/wget";
constexpr const char* echoed = "$ arch -arm64 brew reinstall wget\n";

class ReinstallTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    WindowFields fields;
    test::ManualMainQueue queue;
    // Held by pointer so that runToEnd can destroy it early, which is how it waits for the child.
    std::unique_ptr<PosixProcessRunner> processes = std::make_unique<PosixProcessRunner>();
    ReinstallSettings settings{
        dir / "opt/homebrew/bin/brew",
        test::writeExecutableScript(dir, "usr/bin/arch",
                                    "[ \"$1\" = -arm64 ] || exit 99\nshift\nexec \"$@\"\n")};

    // Writes to the path that settings.brew names. A test that skips this call runs with no brew
    // installed.
    void fakeBrew(const std::string& body) {
        test::writeExecutableScript(dir, "opt/homebrew/bin/brew", body);
    }
    // Runs the reinstall to its end: the runner is dropped, which waits for the process and its
    // output, and then the main queue runs what it was handed.
    void runToEnd(const std::string& formula) {
        // Stays in scope past the drain below; were it destroyed first, the queued output and exit
        // would be dropped.
        ReinstallRunner runner(fields, *processes, queue, settings);
        runner.runReinstall(formula, root);
        // Holds however fast the child ends, because the flag is cleared by queued work and
        // nothing has drained the queue yet.
        EXPECT_TRUE(fields.updating);
        processes.reset();
        queue.drain();
    }
};

TEST_F(ReinstallTest, GivenABrewThatSucceedsWeShouldLogItsMergedOutputAndMarkTheRoot) {
    fakeBrew("echo one\necho two >&2\necho three\n");
    runToEnd("wget");
    EXPECT_EQ(fields.log, std::string(echoed) + "one\ntwo\nthree\n\nFinished. Exit code 0.");
    EXPECT_FALSE(fields.updating);
    EXPECT_EQ(fields.updatedIDs, (std::set<std::string>{root}));
}

TEST_F(ReinstallTest, GivenABrewThatFailsWeShouldLogTheStatusAndMarkNothing) {
    struct Case {
        const char* script;
        const char* logTail;
    };
    // A brew killed by a signal is reported with the bare signal number, so SIGKILL gives 9 and
    // not the 137 (128 + 9) a shell would show.
    const Case cases[] = {
        {"echo 'Error: No such formula' >&2\nexit 3\n",
         "Error: No such formula\n\nFinished. Exit code 3."},
        {"echo killed\nkill -KILL $$\n", "killed\n\nFinished. Exit code 9."},
    };
    for (const auto& c : cases) {
        fakeBrew(c.script);
        // Starts the row with clean fields, so an ID or flag left by the previous row cannot
        // decide this one.
        fields = WindowFields{};
        // runToEnd left this pointer null, so a second run needs a new runner before it is
        // dereferenced.
        processes = std::make_unique<PosixProcessRunner>();
        runToEnd("wget");
        EXPECT_EQ(fields.log, std::string(echoed) + c.logTail);
        EXPECT_FALSE(fields.updating);
        EXPECT_TRUE(fields.updatedIDs.empty());
    }
}

// Given a brew that leaves a process behind holding its output open, the exit should be reported
// when brew itself ends, with what it wrote, and the later output of what it left dropped.
TEST_F(ReinstallTest, GivenAChildThatOutlivesBrewWeShouldReportTheExitWhenBrewEnds) {
    const std::string pidFile = dir / "left-behind.pid";
    // What brew left behind writes "late" only once the test has seen the exit, and then says so
    // (whether or not anybody still reads), so no moment of the run depends on how fast it goes.
    const std::string writeLate = dir / "write-late";
    const std::string lateWritten = dir / "late-written";
    // Two background children inherit brew's output: a subshell that polls for the write-late
    // file, and a long sleep that keeps the output open. Ignoring PIPE lets the subshell survive
    // an echo into a closed pipe and go on to touch its marker. The sleep's process ID is saved
    // before brew exits, so it can be killed at the end.
    fakeBrew("echo done\n(while [ ! -e '" + writeLate + "' ]; do sleep 0.01; done; trap '' PIPE; " +
             "echo late; touch '" + lateWritten + "') &\nsleep 1000 &\necho $! > '" + pidFile +
             "'\nexit 0\n");
    ReinstallRunner runner(fields, *processes, queue, settings);
    runner.runReinstall("wget", root);
    // Draining inside the loop is what lets the exit clear the flag. The limit is 1000 turns of 10
    // ms, about ten seconds, far less than the 1000 seconds of the sleep.
    for (int i = 0; i < 1000 && fields.updating; ++i) {
        queue.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const pid_t leftBehind = std::atoi(test::contentOf(pidFile).c_str());
    EXPECT_FALSE(fields.updating) << "the exit waited for the process brew left running";
    // Releases the subshell only now, so "late" is certain to be written after the exit was
    // reported.
    dir.write("write-late", "");
    for (int i = 0; i < 1000 && !fs::exists(lateWritten); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(lateWritten)) << "what brew left behind never wrote";
    // Runs anything the late write may have queued, so that it would show up in the log compared
    // next.
    queue.drain();
    EXPECT_EQ(fields.log, std::string(echoed) + "done\n\nFinished. Exit code 0.");
    EXPECT_EQ(fields.updatedIDs, (std::set<std::string>{root}));
    // atoi gives 0 when the file is empty, and kill with 0 would signal the test's own process
    // group.
    if (leftBehind > 0) ::kill(leftBehind, SIGKILL);
}

// Given no thread to follow the process, the reinstall should say it could not start.
TEST_F(ReinstallTest, GivenNoThreadToFollowBrewWeShouldLogALaunchFailure) {
    fakeBrew("exit 0\n");
    // The injected function stands in for thread creation and returns no thread. The text expected
    // below is the system's message for EAGAIN.
    PosixProcessRunner noThreads([](ThreadBody) -> std::optional<std::jthread> { return {}; });
    ReinstallRunner runner(fields, noThreads, queue, settings);
    runner.runReinstall("wget", root);
    // Checked without a drain: this failure is reported before runReinstall returns.
    EXPECT_EQ(fields.log,
              std::string(echoed) + "\nFailed to launch: Resource temporarily unavailable");
    EXPECT_FALSE(fields.updating);
}

TEST_F(ReinstallTest, GivenNoOutputWeShouldStillEndWithTheFinishedLine) {
    fakeBrew("exit 0\n");
    runToEnd("wget");
    EXPECT_EQ(fields.log, std::string(echoed) + "\nFinished. Exit code 0.");
}

TEST_F(ReinstallTest, GivenAFormulaWithShellCharactersWeShouldPassItAsOneArgument) {
    // printf repeats its format for each argument, so every argument gets its own brackets. A
    // formula that a shell had split or expanded would show up as several lines or changed text.
    fakeBrew("printf '[%s]\\n' \"$0\" \"$@\"\n");
    runToEnd("wget; echo gotcha $(id) 'x'");
    EXPECT_EQ(fields.log, "$ arch -arm64 brew reinstall wget; echo gotcha $(id) 'x'\n[" +
                              settings.brew + "]\n[reinstall]\n[wget; echo gotcha $(id) 'x']\n" +
                              "\nFinished. Exit code 0.");
}

TEST_F(ReinstallTest, GivenOurEnvironmentWeShouldReplaceOnlyPath) {
    ::setenv("MORVANE_REINSTALL_PROBE", "kept as is", 1);
    // Copied into a string because the setenv below may invalidate the pointer from getenv. The
    // environment belongs to the whole test process, so the old value is put back after the run.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", "/somewhere/else", 1);
    fakeBrew("printf '%s|%s\\n' \"$PATH\" \"$MORVANE_REINSTALL_PROBE\"\n");
    runToEnd("wget");
    ::setenv("PATH", oldPath.c_str(), 1);
    ::unsetenv("MORVANE_REINSTALL_PROBE");
    EXPECT_EQ(fields.log, std::string(echoed) +
                              "/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin|kept as is\n" +
                              "\nFinished. Exit code 0.");
}

TEST_F(ReinstallTest, GivenNoBrewWeShouldOnlyReplaceTheLog) {
    fields.log = "old";
    ReinstallRunner runner(fields, *processes, queue, settings);
    runner.runReinstall("wget", root);
    EXPECT_EQ(fields.log,
              "arm64 Homebrew not found at /opt/homebrew.\n"
              "Install it from https://brew.sh first, then try again.");
    // Shows that the flag was never touched, not even set and cleared again.
    EXPECT_EQ(fields.updatingWrites, 0);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST_F(ReinstallTest, GivenAnArchThatCannotStartWeShouldLogTheLaunchFailure) {
    fakeBrew("exit 0\n");
    struct Case {
        std::string arch;
        std::string description;
    };
    // The first path does not exist and the second is a plain file without execute permission, so
    // the two rows give different system errors.
    const Case cases[] = {
        {dir / "missing/arch", "No such file or directory"},
        {dir.write("usr/bin/not-executable", "#!/bin/sh\n"), "Permission denied"},
    };
    for (const auto& c : cases) {
        WindowFields local;
        settings.arch = c.arch;
        ReinstallRunner runner(local, *processes, queue, settings);
        runner.runReinstall("wget", root);
        EXPECT_EQ(local.log, std::string(echoed) + "\nFailed to launch: " + c.description);
        EXPECT_FALSE(local.updating);
        EXPECT_EQ(queue.pendingCount(), 0u);
    }
}

// Hands the chunks it is told to, from a thread of its own, then the exit status.
class ChunkedProcesses final : public ProcessRunner {
  public:
    ChunkedProcesses(std::vector<std::string> chunks, int status)
        : chunks_(std::move(chunks)), status_(status) {}
    // Destroying a std::thread that is still joinable ends the program, so a test that never
    // called finish is joined here.
    ~ChunkedProcesses() override {
        if (thread_.joinable()) thread_.join();
    }
    [[nodiscard]] std::optional<std::string> start(const ProcessLaunch& launch,
                                                   OutputHandler onOutput,
                                                   ExitHandler onExit) override {
        launches.push_back(launch);
        // The handlers are copied into the thread because it outlives this call. It also uses the
        // object's chunks and status, which stay valid because the destructor joins. One start per
        // object: assigning over a running thread would end the program.
        thread_ = std::thread([this, onOutput, onExit] {
            for (const auto& chunk : chunks_) onOutput(chunk);
            onExit(status_);
        });
        return std::nullopt;
    }
    // Once this returns, the handlers have run for all chunks and for the exit, so the queue holds
    // everything it will get.
    void finish() { thread_.join(); }
    std::vector<ProcessLaunch> launches;

  private:
    std::vector<std::string> chunks_;
    int status_;
    std::thread thread_;
};

TEST_F(ReinstallTest, GivenACharacterSplitAcrossReadsWeShouldDropBothHalves) {
    fakeBrew("exit 0\n");
    // The bytes C3 A9 form one character, split here between two reads. Neither read is valid
    // UTF-8 by itself, so both are dropped whole, with "caf" and " ok" in them. The three-byte
    // character in the last chunk arrives complete and is kept.
    ChunkedProcesses chunked({"==> Pouring\n", "caf\xC3", "\xA9 ok\n", "\xE2\x9C\x93 done\n"}, 0);
    ReinstallRunner runner(fields, chunked, queue, settings);
    runner.runReinstall("wget", root);
    chunked.finish();
    EXPECT_EQ(fields.log, echoed);  // nothing lands before the main queue runs it
    queue.drain();
    EXPECT_EQ(fields.log, std::string(echoed) + "==> Pouring\n\xE2\x9C\x93 done\n" +
                              "\nFinished. Exit code 0.");
    ASSERT_EQ(chunked.launches.size(), 1u);
    EXPECT_EQ(chunked.launches[0].executable, settings.arch);
    EXPECT_EQ(chunked.launches[0].arguments,
              (std::vector<std::string>{"-arm64", settings.brew, "reinstall", "wget"}));
}

TEST_F(ReinstallTest, GivenARunnerThatHasGoneWeShouldDropWhatItsProcessStillPosts) {
    fakeBrew("exit 0\n");
    ChunkedProcesses chunked({"late\n"}, 0);
    {
        ReinstallRunner runner(fields, chunked, queue, settings);
        runner.runReinstall("wget", root);
    }
    chunked.finish();
    // The two tasks are the one chunk and the exit. They still run, but find the runner gone and
    // leave the fields alone.
    EXPECT_EQ(queue.drain(), 2);
    EXPECT_EQ(fields.log, echoed);
    EXPECT_TRUE(fields.updatedIDs.empty());
}

// The new PATH takes the place of the first old one, further ones are removed, and it goes at the
// end when there was none. The match includes the equals sign, so PATHEXT is left as it was.
TEST(ReinstallEnvironment, GivenEntriesWeShouldSetPathAndKeepEverythingElseInPlace) {
    const std::string path = "PATH=/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    EXPECT_EQ(reinstallEnvironment({"HOME=/Users/me", "PATH=/x", "LANG=C", "PATHEXT=1"}),
              (std::vector<std::string>{"HOME=/Users/me", path, "LANG=C", "PATHEXT=1"}));
    EXPECT_EQ(reinstallEnvironment({"HOME=/h"}), (std::vector<std::string>{"HOME=/h", path}));
    EXPECT_EQ(reinstallEnvironment({"PATH=/a", "PATH=/b"}), (std::vector<std::string>{path}));
}

TEST(ReinstallSettings, GivenNoSettingsWeShouldUseTheNativeHomebrewAndArch) {
    const ReinstallSettings defaults;
    EXPECT_EQ(defaults.brew, "/opt/homebrew/bin/brew");
    EXPECT_EQ(defaults.arch, "/usr/bin/arch");
    EXPECT_EQ(reinstallLaunch(defaults, "wget", {"A=1"}).arguments,
              (std::vector<std::string>{"-arm64", "/opt/homebrew/bin/brew", "reinstall", "wget"}));
}

}  // namespace
}  // namespace morvane
