#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "removal/AdminScript.hpp"
#include "removal/Deletability.hpp"
#include "removal/LeftoverFinder.hpp"
#include "removal/MoveFailureAlert.hpp"
#include "removal/RemovalFlow.hpp"
#include "support/FolderTrash.hpp"
#include "support/InfoPlist.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/ScriptedAuthenticator.hpp"
#include "support/TempDir.hpp"
#include "support/TrashingScanner.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// The window fields of a removal, with the selection as ContentView keeps it.
class FakeWindow final : public RemovalWindow {
  public:
    explicit FakeWindow(const test::TrashingScanner& scanner) : scanner_(scanner) {}

    [[nodiscard]] std::vector<BundleGroup> deletableSelection() const override {
        return morvane::deletableSelection(scanner_.groups(), selection, scanner_.signatures());
    }
    [[nodiscard]] std::vector<Leftover> leftovers() const override { return leftoverList; }
    void showAlert(std::string message) override { alerts.push_back(std::move(message)); }
    void setRemoving(bool now) override { removing = now; }
    void closeRemovalSheet() override {
        selection.clear();
        leftoverList.clear();
        sheetOpen = false;
    }

    std::set<std::string> selection;
    std::vector<Leftover> leftoverList;
    bool sheetOpen = true;
    bool removing = false;
    std::vector<std::string> alerts;

  private:
    const test::TrashingScanner& scanner_;
};

class RecordingRunner final : public PrivilegedRunner {
  public:
    explicit RecordingRunner(int status) : status_(status) {}
    [[nodiscard]] ChildOutcome runScript(const std::string& scriptPath) override {
        std::ifstream in(scriptPath);
        scripts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return {std::nullopt, status_};
    }
    std::vector<std::string> scripts;

  private:
    int status_;
};

BinaryHit hit(std::string path) {
    BinaryHit h;
    h.path = std::move(path);
    return h;
}

BundleGroup group(std::string root) {
    BundleGroup g;
    g.root = std::move(root);
    return g;
}

class RemovalFlowTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::FolderTrash trash{dir.path() / "Trash"};
    test::ManualMainQueue queue;
    std::string movable = app("Movable.app");
    std::string missing = dir / "Applications/Missing.app";
    std::string userOn = dir.write("home/Library/Caches/com.example.movable/c", "x");
    std::string userOff = dir.write("home/Library/Application Support/Movable/s", "x");
    std::string userGone = dir / "home/Library/Logs/Gone";
    std::string systemOn = dir.write("Library/LaunchDaemons/com.example.movable.plist", "x");
    std::string systemOff = dir.write("Library/LaunchAgents/off.plist", "x");
    AdminCleanupSettings adminSettings{dir / "home", std::nullopt, dir.makeDir("tmp")};
    test::TrashingScanner scanner{
        trash,
        queue,
        {hit(movable + "/Contents/MacOS/Movable"), hit(missing + "/Contents/MacOS/Missing")},
        {group(movable), group(missing)}};
    FakeWindow window{scanner};

    std::string app(const std::string& name) {
        dir.write("Applications/" + name + "/Contents/MacOS/bin", "x");
        return dir / ("Applications/" + name);
    }
    // The sheet opened: what it shows is read from the disk, for the checks before the moves.
    static void openSheet(RemovalFlow& flow, const FakeWindow& shown) {
        flow.sheetPrepared(
            {readRootsOnDisk(shown.deletableSelection()), leftoverIdentities(shown.leftovers())});
    }
    // The moves run on a thread of their own; their result comes through the main queue.
    void waitForRemoval(const FakeWindow& shown) {
        while (shown.removing) queue.runNextWhenPosted();
    }
};

TEST_F(RemovalFlowTest, GivenNoDeviceOwnerPolicyWeShouldRemoveAtOnceNamingWhatStayed) {
    UnavailableAuthenticator authenticator;
    RecordingRunner runner(0);
    auto admin = std::make_unique<BackgroundAdminCleanup>(runner, queue, adminSettings);
    RemovalFlow flow(window, scanner, authenticator, queue, *admin);
    window.selection = {movable, missing};
    window.leftoverList = {{userGone, false, false, true},
                           {userOn, false, false, true},
                           {userOff, true, false, false},
                           {systemOn, false, true, true},
                           {systemOff, false, true, false}};

    openSheet(flow, window);
    flow.confirmRemoval();
    waitForRemoval(window);
    admin.reset();  // waits for the administrator run

    EXPECT_FALSE(fs::exists(movable));
    EXPECT_FALSE(fs::exists(userOn));
    EXPECT_TRUE(fs::exists(userOff));
    EXPECT_EQ(window.alerts,
              (std::vector<std::string>{notMovedLine(missing, "No such file or directory") + "\n" +
                                        notMovedLine(userGone, "No such file or directory")}));
    EXPECT_FALSE(window.sheetOpen);
    EXPECT_TRUE(window.selection.empty());
    EXPECT_TRUE(window.leftoverList.empty());
    ASSERT_EQ(runner.scripts.size(), 1u);
    EXPECT_NE(runner.scripts[0].find(shellQuote(systemOn)), std::string::npos) << runner.scripts[0];
    EXPECT_EQ(runner.scripts[0].find(shellQuote(systemOff)), std::string::npos)
        << runner.scripts[0];
    EXPECT_EQ(queue.drain(), 1) << "the recording runner moved nothing, and the run says so";
}

TEST_F(RemovalFlowTest, GivenAFailedAdministratorRunWeShouldShowItsMessageThroughTheMainQueue) {
    UnavailableAuthenticator authenticator;
    RecordingRunner runner(126);
    auto admin = std::make_unique<BackgroundAdminCleanup>(runner, queue, adminSettings);
    RemovalFlow flow(window, scanner, authenticator, queue, *admin);
    window.selection = {movable};
    window.leftoverList = {{systemOn, false, true, true}};

    openSheet(flow, window);
    flow.performRemoval();
    waitForRemoval(window);
    admin.reset();

    EXPECT_TRUE(window.alerts.empty());
    EXPECT_EQ(queue.drain(), 1);
    EXPECT_EQ(window.alerts, (std::vector<std::string>{std::string(adminFailureMessage)}));
}

// Without a thread for the administrator run nothing system-wide is moved, and the user hears it
// instead of the program ending.
TEST_F(RemovalFlowTest, GivenNoThreadForTheAdministratorRunWeShouldMoveNothingAndSaySo) {
    UnavailableAuthenticator authenticator;
    RecordingRunner runner(0);
    BackgroundAdminCleanup admin(runner, queue, adminSettings,
                                 [](ThreadBody) -> std::optional<std::jthread> { return {}; });
    RemovalFlow flow(window, scanner, authenticator, queue, admin);
    window.selection = {movable};
    window.leftoverList = {{systemOn, false, true, true}};

    openSheet(flow, window);
    flow.performRemoval();
    waitForRemoval(window);

    EXPECT_EQ(queue.drain(), 1);
    EXPECT_TRUE(runner.scripts.empty());
    EXPECT_TRUE(fs::exists(systemOn));
    EXPECT_EQ(window.alerts, (std::vector<std::string>{adminCleanupNoThreadMessage}));
}

TEST_F(RemovalFlowTest, GivenOnlySuccessfulMovesWeShouldShowNoAlertAndRunNoAdministratorScript) {
    UnavailableAuthenticator authenticator;
    RecordingRunner runner(0);
    BackgroundAdminCleanup admin(runner, queue, adminSettings);
    RemovalFlow flow(window, scanner, authenticator, queue, admin);
    window.selection = {movable};
    window.leftoverList = {{userOff, true, false, false}};

    openSheet(flow, window);
    flow.performRemoval();
    waitForRemoval(window);

    EXPECT_TRUE(window.alerts.empty());
    EXPECT_TRUE(runner.scripts.empty());
    EXPECT_EQ(scanner.groups().size(), 1u);  // the moved row is gone, the missing one stays
    EXPECT_EQ(scanner.groups()[0].root, missing);
}

TEST_F(RemovalFlowTest, GivenTwoFailingUserLeftoversWeShouldNameEachWithItsOwnFailure) {
    UnavailableAuthenticator authenticator;
    RecordingRunner runner(0);
    BackgroundAdminCleanup admin(runner, queue, adminSettings);
    RemovalFlow flow(window, scanner, authenticator, queue, admin);
    const std::string notAFolder = dir.write("plain", "x") + "/child";
    window.leftoverList = {{userGone, false, false, true}, {notAFolder, false, false, true}};

    openSheet(flow, window);
    flow.performRemoval();
    waitForRemoval(window);

    EXPECT_EQ(window.alerts,
              (std::vector<std::string>{notMovedLine(userGone, "No such file or directory") + "\n" +
                                        notMovedLine(notAFolder, "Not a directory")}));
}

// Missing.app cannot be moved: what was found for it stays, even what it shares with Movable.app
// (which did move), and the message says that something stayed.
TEST_F(RemovalFlowTest, GivenAnApplicationThatStaysWeShouldLeaveTheLeftoversFoundForItAlone) {
    UnavailableAuthenticator authenticator;
    RecordingRunner runner(0);
    auto admin = std::make_unique<BackgroundAdminCleanup>(runner, queue, adminSettings);
    RemovalFlow flow(window, scanner, authenticator, queue, *admin);
    const std::string missingOnly = dir.write("home/Library/Caches/com.example.missing/c", "x");
    const std::string shared = dir.write("home/Library/Caches/com.example.shared/c", "x");
    window.selection = {movable, missing};
    window.leftoverList = {
        {missingOnly, false, false, true, {missing}},
        {shared, false, false, true, {missing, movable}},
        {userOn, false, false, true, {movable}},
        {systemOn, false, true, true, {missing}},
    };

    openSheet(flow, window);
    flow.performRemoval();
    waitForRemoval(window);
    admin.reset();

    EXPECT_FALSE(fs::exists(movable));
    EXPECT_TRUE(fs::exists(missingOnly));
    EXPECT_TRUE(fs::exists(shared)) << "still used by the copy that stayed";
    EXPECT_FALSE(fs::exists(userOn));
    EXPECT_TRUE(runner.scripts.empty()) << "the system item of the application that stayed";
    EXPECT_EQ(window.alerts,
              (std::vector<std::string>{notMovedLine(missing, "No such file or directory") + "\n" +
                                        std::string(leftoversKeptMessage)}));
}

// Two selected copies share an identifier, so the finder credits their support files to both;
// the copy left in place (gone since the sheet opened, or on a volume without a Trash) still uses
// them.
TEST_F(RemovalFlowTest, GivenTwoCopiesSharingFoundLeftoversAndOneFailingWeShouldKeepTheShared) {
    UnavailableAuthenticator authenticator;
    RecordingRunner runner(0);
    BackgroundAdminCleanup admin(runner, queue, adminSettings);
    RemovalFlow flow(window, scanner, authenticator, queue, admin);
    const std::string identifier = "com.example.shared";
    for (const auto& root : {movable, missing})
        dir.write(root.substr(dir.path().string().size() + 1) + "/Contents/Info.plist",
                  test::xmlInfoPlist({{"CFBundleIdentifier", identifier}}));
    const std::string shared = dir.makeDir("home/Library/Caches/" + identifier);
    const PlistBundleInfo bundleInfo;
    window.selection = {movable, missing};
    window.leftoverList = findLeftovers({group(movable), group(missing)},
                                        {dir / "home", dir / "Library"}, bundleInfo, {});
    for (auto& leftover : window.leftoverList) leftover.on = true;
    ASSERT_EQ(window.leftoverList.size(), 2u);
    openSheet(flow, window);
    fs::remove_all(missing);

    flow.performRemoval();
    waitForRemoval(window);

    EXPECT_FALSE(fs::exists(movable));
    EXPECT_TRUE(fs::exists(shared)) << "found for the copy that failed too";
    EXPECT_FALSE(fs::exists(dir / "home/Library/Application Support/Movable"))
        << "found for the copy that moved alone";
}

TEST_F(RemovalFlowTest, GivenADeviceOwnerPromptWeShouldRemoveOnlyAfterItsConfirmedReply) {
    struct Case {
        bool confirms;
        bool removed;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        test::TempDir local;
        test::FolderTrash localTrash{local.path() / "Trash"};
        local.write("Foo.app/Contents/MacOS/Foo", "x");
        const std::string root = local / "Foo.app";
        test::TrashingScanner localScanner(localTrash, queue, {hit(root + "/Contents/MacOS/Foo")},
                                           {group(root)});
        FakeWindow localWindow(localScanner);
        localWindow.selection = {root};
        test::ScriptedAuthenticator authenticator(true, c.confirms);
        RecordingRunner runner(0);
        BackgroundAdminCleanup admin(runner, queue, adminSettings);
        RemovalFlow flow(localWindow, localScanner, authenticator, queue, admin);
        openSheet(flow, localWindow);
        flow.confirmRemoval();
        authenticator.finishReplies();
        EXPECT_TRUE(fs::exists(root)) << "nothing moves before the main queue runs the reply";
        EXPECT_TRUE(queue.runOne());
        waitForRemoval(localWindow);
        EXPECT_EQ(queue.drain(), 0);

        EXPECT_EQ(authenticator.reasons(),
                  (std::vector<std::string>{"confirm moving 1 item(s) to the Trash"}));
        EXPECT_EQ(!fs::exists(root), c.removed);
        EXPECT_EQ(localWindow.sheetOpen, !c.removed);
        EXPECT_TRUE(localWindow.alerts.empty());
    }
}

TEST_F(RemovalFlowTest, GivenASecondPressWhileTheOwnerIsAskedWeShouldNotAskOrRemoveTwice) {
    for (const bool confirms : {true, false}) {
        SCOPED_TRACE(confirms ? "confirmed" : "refused");
        test::ScriptedAuthenticator authenticator(true, confirms);
        RecordingRunner runner(0);
        BackgroundAdminCleanup admin(runner, queue, adminSettings);
        RemovalFlow flow(window, scanner, authenticator, queue, admin);
        window.selection = {movable};

        openSheet(flow, window);
        flow.confirmRemoval();
        flow.confirmRemoval();
        authenticator.finishReplies();
        EXPECT_TRUE(queue.runOne());
        waitForRemoval(window);
        EXPECT_EQ(queue.drain(), 0);
        EXPECT_EQ(authenticator.reasons().size(), 1u);

        // Once the answer is in, the button works again: a refusal may be followed by a retry.
        flow.confirmRemoval();
        authenticator.finishReplies();
        EXPECT_TRUE(queue.runOne());
        waitForRemoval(window);
        EXPECT_EQ(queue.drain(), 0);
        EXPECT_EQ(authenticator.reasons().size(), 2u);
    }
    EXPECT_FALSE(fs::exists(movable));
}

// The moves run in the background: until their result is in, the sheet stays open and every
// further press is ignored, so no row is asked to move twice.
TEST_F(RemovalFlowTest, GivenARemovalUnderWayWeShouldStartNoSecondOne) {
    UnavailableAuthenticator authenticator;
    RecordingRunner runner(0);
    BackgroundAdminCleanup admin(runner, queue, adminSettings);
    RemovalFlow flow(window, scanner, authenticator, queue, admin);
    window.selection = {movable, missing};
    window.leftoverList = {{userOn, false, false, true}};

    openSheet(flow, window);
    flow.performRemoval();
    EXPECT_TRUE(flow.removing());
    EXPECT_TRUE(window.removing);
    flow.performRemoval();
    flow.confirmRemoval();
    EXPECT_TRUE(window.sheetOpen);
    waitForRemoval(window);

    EXPECT_FALSE(flow.removing());
    EXPECT_FALSE(window.sheetOpen);
    EXPECT_EQ(trash.requests(), (std::vector<std::string>{movable, missing, userOn}));
    EXPECT_EQ(scanner.saves(), 1) << "one run: the hits are dropped and saved once";
    EXPECT_EQ(window.alerts,
              (std::vector<std::string>{notMovedLine(missing, "No such file or directory")}));
}

// A removal whose result comes back after the flow (the window) has gone touches nothing of it.
TEST_F(RemovalFlowTest, GivenTheResultAfterTheFlowHasGoneWeShouldDropIt) {
    UnavailableAuthenticator authenticator;
    RecordingRunner runner(0);
    BackgroundAdminCleanup admin(runner, queue, adminSettings);
    window.selection = {movable};
    window.leftoverList = {{systemOn, false, true, true}};
    {
        RemovalFlow flow(window, scanner, authenticator, queue, admin);
        openSheet(flow, window);
        flow.performRemoval();
    }
    queue.runNextWhenPosted();
    EXPECT_FALSE(fs::exists(movable)) << "the moves asked for are made";
    EXPECT_TRUE(window.sheetOpen);
    EXPECT_TRUE(runner.scripts.empty());
}

TEST_F(RemovalFlowTest, GivenAReplyAfterTheFlowHasGoneWeShouldIgnoreIt) {
    test::ScriptedAuthenticator authenticator(true, true);
    RecordingRunner runner(0);
    BackgroundAdminCleanup admin(runner, queue, adminSettings);
    window.selection = {movable};
    {
        RemovalFlow flow(window, scanner, authenticator, queue, admin);
        openSheet(flow, window);
        flow.confirmRemoval();
    }
    authenticator.finishReplies();
    EXPECT_EQ(queue.drain(), 1);
    EXPECT_TRUE(fs::exists(movable));
    EXPECT_TRUE(window.sheetOpen);
}

TEST(RemovalReason, GivenACountWeShouldNameItInTheReason) {
    EXPECT_EQ(removalReason(0), "confirm moving 0 item(s) to the Trash");
    EXPECT_EQ(removalReason(12), "confirm moving 12 item(s) to the Trash");
}

}  // namespace
}  // namespace morvane
