/*
 * Checks the cleanup that moves files into the Trash with administrator rights. runAdminCleanup
 * drops paths that are already gone, writes a shell script into a private folder, hands it to a
 * PrivilegedRunner, removes it, and then looks at what really moved instead of relying on the exit
 * status. Some tests use a runner that only inspects the script, others a PkexecRunner whose
 * program runs the real script with the rights of the test, so files truly move inside temporary
 * folders. No message means success, and BackgroundAdminCleanup passes a message on through the
 * main queue.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/PkexecRunner.hpp"
#include "removal/AdminCleanup.hpp"
#include "removal/AdminScript.hpp"
#include "removal/MoveFailureAlert.hpp"
#include "support/ExecutableScript.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::contentOf;

namespace fs = std::filesystem;

// Uses lstat, so a link is described itself and not its target. A missing path gives 0.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Records what it finds at the script path while "running" it, then answers as told.
class InspectingRunner final : public PrivilegedRunner {
  public:
    explicit InspectingRunner(ChildOutcome answer) : answer_(std::move(answer)) {}

    // Everything has to be read during the call, because the script and its folder are gone once
    // runAdminCleanup returns.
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

// The settings carry no runtime folder and no freedesktop data folder by default, so scripts are
// written under tmp and items go to home/.Trash unless a test changes that.
class AdminCleanupTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string temporary = dir.makeDir("tmp");
    std::string home = dir.makeDir("home");
    AdminCleanupSettings settings{home, std::nullopt, temporary};
    std::string daemon = dir.write("Library/LaunchDaemons/a.plist", "daemon");
    std::string agent = dir.write("Library/LaunchAgents/b c.plist", "agent");

    // The script a run into home + "/.Trash" writes for these paths.
    [[nodiscard]] std::string macScript(const std::vector<std::string>& paths) const {
        // canonical throws when the folder is missing, so this may be called only once .Trash
        // exists, which in these tests means after a run. It also resolves links in the path of
        // the temporary folder.
        const std::string trash = fs::canonical(home + "/.Trash").string();
        // The names are worked out again from the present state of the Trash, so the text matches
        // only as long as the run has moved nothing there.
        return adminScriptText(AdminScriptPlan{trash, static_cast<unsigned>(::getuid()),
                                               nativeMoveTool, namesInTrash(paths, trash)});
    }
};

// A runner that grants the rights at once, so the real script runs as we are; `before` runs
// first, as something of the user's could while the prompt is shown.
std::string grantingRunner(const test::TempDir& dir, const std::string& before = "") {
    // The runner's arguments are the shell and the script path, so exec "$@" starts exactly that
    // command in place of this one.
    return test::writeExecutableScript(dir, "bin/grant", before + "\nexec \"$@\"\n");
}

TEST_F(AdminCleanupTest, GivenNoPathsWeShouldRunNothing) {
    // The two values are the launch error and the exit status, here a runner that starts and
    // succeeds.
    InspectingRunner runner({std::nullopt, 0});
    EXPECT_EQ(runAdminCleanup({}, settings, runner), std::nullopt);
    EXPECT_EQ(runner.runs, 0);
}

TEST_F(AdminCleanupTest, GivenPathsWeShouldRunAPrivateScriptAndRemoveItAfterwards) {
    InspectingRunner runner({std::nullopt, 0});
    const std::vector<std::string> paths = {daemon, agent, dir / "Library/already-gone.plist"};

    // The runner reports success, yet both files are still in place, so the message has one line
    // for each, in the order given. The path that was gone from the start is not reported.
    EXPECT_EQ(runAdminCleanup(paths, settings, runner),
              notMovedLine(daemon, adminNotArrivedReason) + "\n" +
                  notMovedLine(agent, adminNotArrivedReason))
        << "the inspecting runner moved nothing";

    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(runner.text, macScript({daemon, agent})) << "a path already gone is left out";
    EXPECT_EQ(fs::path(runner.script).filename(), "qf_sys_cleanup.sh");
    // The script lies two levels down: the temporary folder, then a folder made for this run, then
    // the file.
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
    // A launch error is reported in its own words, whatever the status says. A started runner
    // gives the general failure message for a nonzero status, except for the one status that means
    // the Trash was refused.
    const std::vector<Case> cases = {
        {"success, yet nothing moved", nullptr, 0, notMovedLine(daemon, adminNotArrivedReason)},
        {"prompt cancelled", nullptr, 126, std::string(adminFailureMessage)},
        {"Trash refused", nullptr, adminTrashRefusedStatus, std::string(adminTrashRefusedMessage)},
        {"signal", nullptr, 9, std::string(adminFailureMessage)},
        {"launch failure", "No such file or directory", 0, "No such file or directory"},
    };
    for (const auto& c : cases) {
        InspectingRunner runner(
            {c.launchError ? std::optional<std::string>(c.launchError) : std::nullopt, c.status});
        EXPECT_EQ(runAdminCleanup({daemon}, settings, runner), c.message) << c.name;
        EXPECT_FALSE(fs::exists(runner.script)) << c.name;
    }
    // Not even an empty folder may remain after the five runs.
    EXPECT_TRUE(fs::is_empty(temporary));
}

// Unlike an empty list, this one names a path, but nothing is left once missing files are dropped,
// so the user is not asked for rights.
TEST_F(AdminCleanupTest, GivenNothingLeftToMoveWeShouldRunNothing) {
    InspectingRunner runner({std::nullopt, 0});
    EXPECT_EQ(runAdminCleanup({dir / "Library/gone.plist"}, settings, runner), std::nullopt);
    EXPECT_EQ(runner.runs, 0);
}

TEST_F(AdminCleanupTest, GivenARuntimeFolderWeShouldUseItOnlyWhenItIsPrivateToUs) {
    const std::string privateRuntime = dir.makeDir("run-private");
    fs::permissions(privateRuntime, fs::perms::owner_all);
    const std::string sharedRuntime = dir.makeDir("run-shared");
    // Rights for others make the folder unfit, even though we own it.
    fs::permissions(sharedRuntime, fs::perms::owner_all | fs::perms::others_all);
    const std::string linkedRuntime = dir / "run-link";
    // The link leads to a folder that would be accepted by its own name, so a refusal can only
    // come from the link itself.
    fs::create_directory_symlink(privateRuntime, linkedRuntime);

    struct Case {
        std::optional<std::string> runtime;
        std::string expectedBase;
    };
    // An unfit runtime folder is no error: the run falls back to the temporary folder.
    const Case cases[] = {
        {privateRuntime, privateRuntime}, {sharedRuntime, temporary}, {linkedRuntime, temporary},
        {dir / "run-missing", temporary}, {std::nullopt, temporary},
    };
    for (const auto& c : cases) {
        InspectingRunner runner({std::nullopt, 0});
        settings.runtimeFolder = c.runtime;
        (void)runAdminCleanup({daemon}, settings, runner);
        // The folder made for the run is private in both places, so its parent is what tells which
        // base was chosen.
        EXPECT_EQ(fs::path(runner.script).parent_path().parent_path(), fs::path(c.expectedBase))
            << c.runtime.value_or("(none)");
        EXPECT_EQ(runner.folderMode, 0700u);
    }
}

TEST_F(AdminCleanupTest, GivenAFolderThatCannotBeCreatedWeShouldReportItAndRunNothing) {
    InspectingRunner runner({std::nullopt, 0});
    // Missing parent folders are not created, so the run ends before the runner is asked.
    settings.temporaryFolder = dir / "no/such/folder";
    EXPECT_EQ(runAdminCleanup({daemon}, settings, runner),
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
                                        "exit 5\n");
    PkexecRunner runner(fakePkexec);

    EXPECT_EQ(runAdminCleanup({agent}, settings, runner),
              std::optional<std::string>(adminFailureMessage));
    // Two arguments are expected: the shell and, as the second, the script path.
    EXPECT_EQ(contentOf(seen + ".args"), "2\n/bin/sh\n");
    EXPECT_EQ(contentOf(seen + ".script"), macScript({agent}));
}

TEST_F(AdminCleanupTest, GivenAwkwardPathsTheScriptShouldMoveExactlyThoseIntoTheTrash) {
    PkexecRunner runner(grantingRunner(dir));
    // These names hold quotes, spaces, command substitutions and a line break, which would split
    // or change the path if the script did not quote them properly.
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
    // This name would appear if the shell had run one of the echo commands.
    EXPECT_FALSE(fs::exists(dir / "home/.Trash/gotcha.plist"));
}

// On Linux the items go into the user's freedesktop.org Trash: the records are written before
// the run, as the user, and root only renames the items into files/.
TEST_F(AdminCleanupTest, GivenTheFreedesktopTrashWeShouldMoveIntoFilesWithTheirRestoreRecords) {
    // Setting a data folder selects the freedesktop.org layout in place of home/.Trash.
    settings.freedesktopDataHome = dir / "data";
    settings.moveTool = MoveTool::gnu;
    const std::string files = dir / "data/Trash/files";
    const std::string info = dir / "data/Trash/info";
    // Two names that differ only in case: one file on the Mac's volumes.
    const std::string upper = dir.write("Library/LaunchAgents/com.Vendor.Helper.plist", "upper");
    const std::string lower = dir.write("Library/LaunchDaemons/com.Vendor.helper.plist", "lower");
    PkexecRunner runner(grantingRunner(dir));

    EXPECT_EQ(runAdminCleanup({upper, lower, daemon}, settings, runner), std::nullopt);

    EXPECT_EQ(contentOf(files + "/com.Vendor.Helper.plist"), "upper");
    // The second name is numbered although a case-sensitive file system could hold both, so names
    // are compared without regard to case.
    EXPECT_EQ(contentOf(files + "/com.Vendor.helper.plist 2"), "lower");
    EXPECT_EQ(contentOf(files + "/a.plist"), "daemon");
    // The record has the numbered name, but its Path line keeps the place the item came from.
    for (const auto& [name, path] :
         {std::pair{"com.Vendor.Helper.plist", upper},
          std::pair{"com.Vendor.helper.plist 2", lower}, std::pair{"a.plist", daemon}}) {
        const std::string record = contentOf(info + "/" + name + ".trashinfo");
        EXPECT_TRUE(record.starts_with("[Trash Info]\nPath=" + path + "\nDeletionDate=")) << record;
        EXPECT_FALSE(fs::exists(path));
    }
}

// Something of the user's replaces the Trash folder while the prompt is shown, or removes it:
// nothing may move, the records written for the run go again, and the message says why.
TEST_F(AdminCleanupTest, GivenTheTrashSwappedOrRemovedDuringThePromptWeShouldMoveNothing) {
    // All cases share this folder as the link's target, so it has to stay empty from first to
    // last.
    const std::string elsewhere = dir.makeDir("elsewhere");
    struct Case {
        const char* name;
        bool freedesktop;
        const char* change;  // shell commands on $T, the folder the items were to go into
    };
    const Case cases[] = {
        {"Mac Trash replaced by a link", false, "rm -rf \"$T\"; ln -s '%E' \"$T\""},
        {"Mac Trash removed", false, "rm -rf \"$T\""},
        {"freedesktop files/ replaced by a link", true, "rm -rf \"$T\"; ln -s '%E' \"$T\""},
        {"freedesktop files/ removed", true, "rm -rf \"$T\""},
    };
    for (const auto& c : cases) {
        // Each case gets its own folders, because the change destroys the Trash it is applied to.
        test::TempDir local;
        AdminCleanupSettings localSettings{local.makeDir("home"), std::nullopt,
                                           local.makeDir("tmp")};
        std::string target = local / "home/.Trash";
        if (c.freedesktop) {
            localSettings.freedesktopDataHome = local / "data";
            localSettings.moveTool = MoveTool::gnu;
            // The items go into files, so that folder is swapped and not the Trash folder above
            // it.
            target = local / "data/Trash/files";
        }
        std::string change = c.change;
        // %E stands for the folder the link is to lead to. The cases that only remove the Trash do
        // not contain it.
        if (const auto at = change.find("%E"); at != std::string::npos)
            change.replace(at, 2, elsewhere);
        // The change runs when the runner is started, after the names were chosen and the script
        // written, but before the script itself. T has its own line so that the commands after it
        // can use it.
        PkexecRunner runner(grantingRunner(local, "T='" + target + "'\n" + change));
        const std::string item = local.write("Library/LaunchDaemons/x.plist", "x");

        EXPECT_EQ(runAdminCleanup({item}, localSettings, runner),
                  std::string(adminTrashRefusedMessage))
            << c.name;
        EXPECT_EQ(contentOf(item), "x") << c.name;
        // A move through the swapped link would have ended up here.
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.name;
        if (c.freedesktop) {
            // The records were written before the runner started, so a refused run has to take
            // them back.
            EXPECT_TRUE(fs::is_empty(local / "data/Trash/info")) << c.name;
        }
    }
}

TEST_F(AdminCleanupTest, GivenATrashThatIsALinkOrMissingBeforeTheRunWeShouldNotRunOnALink) {
    InspectingRunner runner({std::nullopt, 0});
    // Here the link exists before the run, so it is noticed without asking for rights, and the
    // message differs from the one for a swap during the prompt.
    fs::create_directory_symlink(dir.makeDir("elsewhere"), home + "/.Trash");
    EXPECT_EQ(runAdminCleanup({daemon}, settings, runner),
              "The Trash folder is a link or not yours.");
    EXPECT_EQ(runner.runs, 0);

    // remove takes away the link and not the folder it leads to.
    fs::remove(home + "/.Trash");
    (void)runAdminCleanup({daemon}, settings, runner);
    EXPECT_EQ(runner.runs, 1);
    // symlink_status does not follow links, so a link to a folder would not pass.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(home + "/.Trash"))) << "made as a folder";
    EXPECT_EQ(runner.text, macScript({daemon}));
}

// A move that did not happen (here a name taken in the Trash after the records were written)
// is reported, and its record goes, so the desktop's Trash shows no item that is not there.
TEST_F(AdminCleanupTest, GivenAMoveThatDidNotHappenWeShouldReportItAndDropItsRecord) {
    settings.freedesktopDataHome = dir / "data";
    settings.moveTool = MoveTool::gnu;
    const std::string files = dir / "data/Trash/files";
    // The file is planted after "a.plist" was chosen as the name in the Trash, so the script finds
    // it taken and must not write over it.
    PkexecRunner runner(grantingRunner(dir, "printf late > '" + files + "/a.plist'"));

    // One failed move does not stop the others: the agent still arrives, and only the daemon is
    // named in the message.
    EXPECT_EQ(runAdminCleanup({daemon, agent}, settings, runner),
              notMovedLine(daemon, adminNotArrivedReason));

    EXPECT_EQ(contentOf(daemon), "daemon");
    EXPECT_EQ(contentOf(files + "/a.plist"), "late");
    // The record of the failed move is removed, while the one of the item that arrived stays.
    EXPECT_FALSE(fs::exists(dir / "data/Trash/info/a.plist.trashinfo"));
    EXPECT_EQ(contentOf(files + "/b c.plist"), "agent");
    EXPECT_TRUE(fs::exists(dir / "data/Trash/info/b c.plist.trashinfo"));
}

TEST_F(AdminCleanupTest, GivenABackgroundRunWeShouldHandOnlyAFailureToTheMainQueue) {
    test::ManualMainQueue queue;
    InspectingRunner failing({std::nullopt, 1});
    InspectingRunner succeeding({std::nullopt, 0});
    const std::vector<std::string> nothingLeft = {dir / "gone"};
    std::vector<std::string> messages;
    {
        // The inner block matters: when the cleanup object is gone, its run has to be finished and
        // any message queued, since drain() below counts the messages and the runner is a local of
        // this test.
        BackgroundAdminCleanup cleanup(failing, queue, settings);
        cleanup.start({daemon}, [&](std::string text) { messages.push_back(std::move(text)); });
    }
    {
        BackgroundAdminCleanup cleanup(succeeding, queue, settings);
        // The only path is already gone, so this run succeeds without calling its runner and has
        // nothing to report.
        cleanup.start(nothingLeft, [&](std::string text) { messages.push_back(std::move(text)); });
    }
    EXPECT_TRUE(messages.empty());  // nothing reaches us before the main queue runs it
    // One entry means that the failed run queued its message and the successful one queued
    // nothing.
    EXPECT_EQ(queue.drain(), 1);
    EXPECT_EQ(messages, (std::vector<std::string>{std::string(adminFailureMessage)}));
    EXPECT_EQ(failing.runs, 1);
}

}  // namespace
}  // namespace morvane
