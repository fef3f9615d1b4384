#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/PkexecRunner.hpp"
#include "removal/AdminCleanup.hpp"
#include "removal/AdminScript.hpp"
#include "support/ExecutableScript.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::contentOf;

namespace fs = std::filesystem;

unsigned modeOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Records what it finds at the script path while "running" it, then answers as told.
class InspectingRunner final : public PrivilegedRunner {
  public:
    explicit InspectingRunner(ChildOutcome answer) : answer_(std::move(answer)) {}

    [[nodiscard]] ChildOutcome runScript(const std::string& scriptPath) override {
        ++runs;
        script = scriptPath;
        text = contentOf(scriptPath);
        fileMode = modeOf(scriptPath);
        folderMode = modeOf(fs::path(scriptPath).parent_path().string());
        return answer_;
    }

    int runs = 0;
    std::string script;
    std::string text;
    unsigned fileMode = 0;
    unsigned folderMode = 0;

  private:
    ChildOutcome answer_;
};

class AdminCleanupTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string temporary = dir.makeDir("tmp");
    AdminCleanupSettings settings{dir / "home", std::nullopt, temporary};
};

TEST_F(AdminCleanupTest, GivenNoPathsWeShouldRunNothing) {
    InspectingRunner runner({std::nullopt, 0});
    EXPECT_EQ(runAdminCleanup({}, settings, runner), std::nullopt);
    EXPECT_EQ(runner.runs, 0);
}

TEST_F(AdminCleanupTest, GivenPathsWeShouldRunAPrivateScriptAndRemoveItAfterwards) {
    InspectingRunner runner({std::nullopt, 0});
    const std::vector<std::string> paths = {"/Library/LaunchDaemons/a.plist",
                                            "/Library/LaunchAgents/b c.plist"};

    EXPECT_EQ(runAdminCleanup(paths, settings, runner), std::nullopt);

    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(runner.text, adminScriptText(paths, settings.home));
    EXPECT_EQ(fs::path(runner.script).filename(), "qf_sys_cleanup.sh");
    EXPECT_EQ(fs::path(runner.script).parent_path().parent_path(), fs::path(temporary));
    EXPECT_EQ(runner.fileMode, 0600u);
    EXPECT_EQ(runner.folderMode, 0700u);
    EXPECT_FALSE(fs::exists(runner.script));
    EXPECT_FALSE(fs::exists(fs::path(runner.script).parent_path()));
}

TEST_F(AdminCleanupTest, GivenTheRunnersOutcomeWeShouldReportItAndStillRemoveTheScript) {
    struct Case {
        const char* name;
        const char* launchError;  // null when the runner started
        int status;
        std::optional<std::string> message;
    };
    const std::vector<Case> cases = {
        {"success", nullptr, 0, std::nullopt},
        {"prompt cancelled", nullptr, 126, std::string(adminFailureMessage)},
        {"signal", nullptr, 9, std::string(adminFailureMessage)},
        {"launch failure", "No such file or directory", 0, "No such file or directory"},
    };
    for (const auto& c : cases) {
        InspectingRunner runner(
            {c.launchError ? std::optional<std::string>(c.launchError) : std::nullopt, c.status});
        EXPECT_EQ(runAdminCleanup({"/Library/LaunchDaemons/a.plist"}, settings, runner), c.message)
            << c.name;
        EXPECT_FALSE(fs::exists(runner.script)) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(temporary));
}

// Each line of the script hides its own failure, so a run that ends with status 0 but leaves an
// item where it was must say so.
TEST_F(AdminCleanupTest, GivenAnItemStillInPlaceAfterTheRunWeShouldReportIt) {
    const auto stays = dir.write("Library/LaunchDaemons/stays.plist", "x");
    InspectingRunner runner({std::nullopt, 0});
    EXPECT_EQ(runAdminCleanup({stays}, settings, runner), std::string(adminIncompleteMessage));
}

TEST_F(AdminCleanupTest, GivenARuntimeFolderWeShouldUseItOnlyWhenItIsPrivateToUs) {
    const std::string privateRuntime = dir.makeDir("run-private");
    fs::permissions(privateRuntime, fs::perms::owner_all);
    const std::string sharedRuntime = dir.makeDir("run-shared");
    fs::permissions(sharedRuntime, fs::perms::owner_all | fs::perms::others_all);
    const std::string linkedRuntime = dir / "run-link";
    fs::create_directory_symlink(privateRuntime, linkedRuntime);

    struct Case {
        std::optional<std::string> runtime;
        std::string expectedBase;
    };
    const Case cases[] = {
        {privateRuntime, privateRuntime}, {sharedRuntime, temporary}, {linkedRuntime, temporary},
        {dir / "run-missing", temporary}, {std::nullopt, temporary},
    };
    for (const auto& c : cases) {
        InspectingRunner runner({std::nullopt, 0});
        settings.runtimeFolder = c.runtime;
        EXPECT_EQ(runAdminCleanup({"/x"}, settings, runner), std::nullopt);
        EXPECT_EQ(fs::path(runner.script).parent_path().parent_path(), fs::path(c.expectedBase))
            << c.runtime.value_or("(none)");
        EXPECT_EQ(runner.folderMode, 0700u);
    }
}

TEST_F(AdminCleanupTest, GivenAFolderThatCannotBeCreatedWeShouldReportItAndRunNothing) {
    InspectingRunner runner({std::nullopt, 0});
    settings.temporaryFolder = dir / "no/such/folder";
    EXPECT_EQ(runAdminCleanup({"/x"}, settings, runner),
              std::optional<std::string>("No such file or directory"));
    EXPECT_EQ(runner.runs, 0);
}

TEST_F(AdminCleanupTest, GivenTheLinuxRunnerWeShouldHandItTheShellAndTheScript) {
    const std::string seen = dir / "seen";
    const std::string fakePkexec =
        test::writeExecutableScript(dir, "bin/pkexec",
                                    "printf '%s\\n' \"$#\" \"$1\" > '" + seen +
                                        ".args'\n"
                                        "cp \"$2\" '" +
                                        seen +
                                        ".script'\n"
                                        "exit 3\n");
    PkexecRunner runner(fakePkexec);

    EXPECT_EQ(runAdminCleanup({"/Library/LaunchAgents/x.plist"}, settings, runner),
              std::optional<std::string>(adminFailureMessage));
    EXPECT_EQ(contentOf(seen + ".args"), "2\n/bin/sh\n");
    EXPECT_EQ(contentOf(seen + ".script"),
              adminScriptText({"/Library/LaunchAgents/x.plist"}, settings.home));
}

TEST_F(AdminCleanupTest, GivenAwkwardPathsTheScriptShouldMoveExactlyThoseIntoTheTrash) {
    // A runner that grants the rights at once, so the real script runs.
    PkexecRunner runner(test::writeExecutableScript(dir, "bin/grant", "exec \"$@\"\n"));
    fs::create_directories(dir / "home/.Trash");
    const std::vector<std::string> names = {"o'clock.plist",        "two words.plist",
                                            "$(echo gotcha).plist", "`echo gotcha`.plist",
                                            "say \"hi\".plist",     "new\nline.plist"};
    std::vector<std::string> paths;
    for (const auto& name : names)
        paths.push_back(dir.write("Library/LaunchDaemons/" + name, name));
    paths.push_back(dir / "Library/LaunchDaemons/already-gone.plist");

    EXPECT_EQ(runAdminCleanup(paths, settings, runner), std::nullopt);

    for (const auto& name : names) {
        EXPECT_EQ(contentOf(dir / ("home/.Trash/" + name)), name) << name;
        EXPECT_FALSE(fs::exists(dir / ("Library/LaunchDaemons/" + name))) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "home/.Trash/gotcha.plist"));
}

TEST_F(AdminCleanupTest, GivenABackgroundRunWeShouldHandOnlyAFailureToTheMainQueue) {
    test::ManualMainQueue queue;
    InspectingRunner failing({std::nullopt, 1});
    InspectingRunner succeeding({std::nullopt, 0});
    std::vector<std::string> messages;
    {
        BackgroundAdminCleanup cleanup(failing, queue, settings);
        cleanup.start({"/x"}, [&](std::string text) { messages.push_back(std::move(text)); });
    }
    {
        BackgroundAdminCleanup cleanup(succeeding, queue, settings);
        cleanup.start({"/y"}, [&](std::string text) { messages.push_back(std::move(text)); });
    }
    EXPECT_TRUE(messages.empty());  // nothing reaches us before the main queue runs it
    EXPECT_EQ(queue.drain(), 1);
    EXPECT_EQ(messages, (std::vector<std::string>{std::string(adminFailureMessage)}));
    EXPECT_EQ(failing.runs + succeeding.runs, 2);
}

}  // namespace
}  // namespace morvane
