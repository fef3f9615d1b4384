#include <gtest/gtest.h>

#include <filesystem>

#include "removal/AdminScript.hpp"
#include "removal/MoveFailureAlert.hpp"
#include "support/ExecutableScript.hpp"
#include "support/FailingThreads.hpp"
#include "support/ScriptedAuthenticator.hpp"
#include "view/ContentViewFixture.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Removal from the window: the confirmation sheet's leftovers, the device-owner check and the
// moves through the window's own Scanner into a real folder Trash.
class ContentViewRemovalTest : public test::ContentViewFixture {
  protected:
    std::string preferencesFile =
        dir.write("home/Library/Preferences/com.example.alpha.plist", "x");
    std::string caches = dir.makeDir("home/Library/Caches/com.example.alpha");
    std::string support = dir.makeDir("home/Library/Application Support/Alpha");
    std::string daemon = dir.write("SystemLibrary/LaunchDaemons/com.example.alpha.plist", "x");

    void SetUp() override {
        ContentViewFixture::SetUp();
        bundleInfo.identifiers[alpha] = "com.example.alpha";
    }

    std::vector<Leftover> alphaLeftovers = {{preferencesFile, false, false, true},
                                            {caches, false, false, true},
                                            {daemon, false, true, true},
                                            {support, true, false, false}};

    // Selects and opens the sheet, which starts the leftover search.
    void startSheet(ContentView& view, std::set<std::string> selection) {
        view.setSelection(std::move(selection));
        view.removeSelected();
        ASSERT_TRUE(view.showDeleteConfirm());
        view.deleteSheetAppeared();
        EXPECT_TRUE(view.searchingLeftovers());
    }
    // The search runs on a thread of its own; its result comes through the main queue.
    void waitForLeftovers(ContentView& view) {
        while (view.searchingLeftovers()) queue.runNextWhenPosted();
    }
    void openSheet(ContentView& view, std::set<std::string> selection) {
        startSheet(view, std::move(selection));
        waitForLeftovers(view);
    }
    // The moves run on a thread of their own; their result comes through the main queue.
    void waitForRemoval(ContentView& view) {
        while (view.removing()) queue.runNextWhenPosted();
    }
};

TEST_F(ContentViewRemovalTest, GivenNoDeviceOwnerPolicyWeShouldMoveWhatIsSwitchedOnAtOnce) {
    auto view = makeView();
    openSheet(*view, {alpha, uni, wget});
    EXPECT_EQ(view->leftovers(), alphaLeftovers);
    view->setLeftoverOn(caches, false);

    view->confirmRemoval();
    // Until the moves are done the sheet stays open and takes no second press, no Cancel and no
    // other row: the same rows can never be removed twice.
    EXPECT_TRUE(view->removing());
    view->confirmRemoval();
    view->cancelDeleteConfirm();
    view->removeOne(groupOf(*view, beta));
    EXPECT_TRUE(view->showDeleteConfirm());
    EXPECT_EQ(view->selection(), (std::set<std::string>{alpha, uni, wget}));
    waitForRemoval(*view);

    EXPECT_EQ(trash.requests(), (std::vector<std::string>{alpha, wget, preferencesFile}));
    EXPECT_FALSE(fs::exists(alpha));
    EXPECT_FALSE(fs::exists(wget));
    EXPECT_TRUE(fs::exists(uni)) << "keep rows are never moved";
    EXPECT_TRUE(fs::is_directory(trash.folder() / "Alpha.app"));
    EXPECT_FALSE(fs::exists(preferencesFile));
    EXPECT_TRUE(fs::exists(caches));
    EXPECT_TRUE(fs::exists(support));
    EXPECT_EQ(roots(view->scanner().groups()), (std::vector<std::string>{beta, uni, kext}));
    EXPECT_FALSE(view->showDeleteConfirm());
    EXPECT_TRUE(view->selection().empty());
    EXPECT_TRUE(view->leftovers().empty());
    EXPECT_EQ(view->alert(), std::nullopt);

    view.reset();  // waits for the administrator run
    ASSERT_EQ(adminRunner.scripts.size(), 1u);
    EXPECT_NE(adminRunner.scripts[0].find(shellQuote(daemon)), std::string::npos);
    EXPECT_EQ(queue.drain(), 1) << "the recording runner moved nothing, and the run says so";
}

TEST_F(ContentViewRemovalTest, GivenTheSearchUnderWayWeShouldMoveNothingUntilItsLeftoversArrive) {
    auto view = makeView();
    startSheet(*view, {alpha});
    EXPECT_TRUE(view->leftovers().empty());
    view->confirmRemoval();
    EXPECT_FALSE(view->removing()) << "a removal now would leave the leftovers behind";
    EXPECT_TRUE(trash.requests().empty());

    waitForLeftovers(*view);
    EXPECT_EQ(view->leftovers(), alphaLeftovers);
    view->confirmRemoval();
    waitForRemoval(*view);
    EXPECT_EQ(trash.requests(), (std::vector<std::string>{alpha, preferencesFile, caches}));
    EXPECT_FALSE(fs::exists(caches));
}

TEST_F(ContentViewRemovalTest, GivenTheSheetClosedOrReopenedWeShouldDropTheEarlierSearch) {
    auto view = makeView();
    startSheet(*view, {alpha});
    view->cancelDeleteConfirm();
    EXPECT_FALSE(view->searchingLeftovers());
    queue.runNextWhenPosted();
    EXPECT_TRUE(view->leftovers().empty()) << "found for a sheet that has closed";

    startSheet(*view, {alpha});
    view->cancelDeleteConfirm();
    startSheet(*view, {wget});  // the lane runs the searches in order
    queue.runNextWhenPosted();
    EXPECT_TRUE(view->leftovers().empty()) << "found for the sheet before this one";
    EXPECT_TRUE(view->searchingLeftovers());
    queue.runNextWhenPosted();
    EXPECT_FALSE(view->searchingLeftovers());
    EXPECT_TRUE(view->leftovers().empty()) << "wget has no support files";
    EXPECT_EQ(queue.drain(), 0);
}

TEST_F(ContentViewRemovalTest, GivenNoThreadForTheSearchWeShouldSearchAtOnce) {
    test::FailingThreads noThreads(0);
    leftoverThreads = noThreads.starter();
    auto view = makeView();
    startSheet(*view, {alpha});
    EXPECT_EQ(noThreads.asked, 1);
    queue.drain();  // nothing to wait for: the search is done and its result posted
    EXPECT_FALSE(view->searchingLeftovers());
    EXPECT_EQ(view->leftovers(), alphaLeftovers);
}

// After the sheet opened, wget goes away and the preferences folder becomes a file: neither is
// what the sheet showed, so neither is tried, and the alert names both.
TEST_F(ContentViewRemovalTest,
       GivenItemsChangedAfterTheSheetOpenedWeShouldNameThemThenTheAdminFailure) {
    adminRunner.status = 1;
    auto view = makeView();
    openSheet(*view, {alpha, wget});
    ASSERT_EQ(view->leftovers().front().path, preferencesFile);
    fs::rename(wget, dir / "elsewhere");
    fs::remove_all(fs::path(preferencesFile).parent_path());
    dir.write("home/Library/Preferences", "x");

    view->confirmRemoval();
    waitForRemoval(*view);

    EXPECT_EQ(view->alert(),
              changedSinceScanLine(wget) + "\n" + changedSinceScanLine(preferencesFile));
    EXPECT_EQ(trash.requests(), (std::vector<std::string>{alpha, caches}));
    EXPECT_FALSE(fs::exists(alpha));
    EXPECT_FALSE(fs::exists(caches));
    EXPECT_EQ(roots(view->scanner().groups()), (std::vector<std::string>{beta, uni, wget, kext}))
        << "the row whose move failed keeps its hits";
    queue.runNextWhenPosted();
    EXPECT_EQ(view->alert(), std::string(adminFailureMessage));
}

TEST_F(ContentViewRemovalTest, GivenADeviceOwnerPromptWeShouldMoveOnlyAfterAConfirmedReply) {
    for (const bool confirms : {false, true}) {
        test::ScriptedAuthenticator prompt(true, confirms);
        authenticator = &prompt;
        auto view = makeView();
        openSheet(*view, {alpha, wget, beta});

        view->confirmRemoval();
        prompt.finishReplies();
        EXPECT_TRUE(fs::exists(alpha)) << "nothing moves before the main queue runs the reply";
        EXPECT_TRUE(queue.runOne());
        waitForRemoval(*view);
        EXPECT_EQ(queue.drain(), 0);

        EXPECT_EQ(prompt.reasons(),
                  (std::vector<std::string>{"confirm moving 2 item(s) to the Trash"}));
        EXPECT_EQ(fs::exists(alpha), !confirms);
        EXPECT_EQ(view->showDeleteConfirm(), !confirms) << "a refused prompt leaves the sheet open";
        EXPECT_EQ(view->alert(), std::nullopt);
    }
}

// The reinstall sheet bound to the window: a fake arch and brew, then the old keg's removal.
class ContentViewReinstallTest : public test::ContentViewFixture {
  protected:
    std::string keg = dir / "usr/local/Cellar/wget";
    std::string link = dir / "usr/local/bin/wget";
    std::string echoed = "$ arch -arm64 brew reinstall wget\n";

    void SetUp() override {
        ContentViewFixture::SetUp();
        test::writeExecutableScript(dir, "usr/bin/arch",
                                    "[ \"$1\" = -arm64 ] || exit 99\nshift\nexec \"$@\"\n");
        fs::create_directories(dir.path() / "usr/local/bin");
        fs::create_symlink("../Cellar/wget/1.21.4/bin/wget", link);
    }
    void fakeBrew(const std::string& body) {
        test::writeExecutableScript(dir, "opt/homebrew/bin/brew", body);
    }
    void runToEnd(ContentView& view) {
        view.runReinstall();
        EXPECT_TRUE(view.updating());
        view.runReinstall();  // ignored while one runs
        while (view.updating()) queue.runNextWhenPosted();
        queue.drain();
    }
};

TEST_F(ContentViewReinstallTest, GivenASuccessfulReinstallWeShouldMarkTheRowAndOfferTheOldKeg) {
    fakeBrew("echo \"brew $1 $2\"\necho \"PATH=$PATH\" >&2\n");
    const auto view = makeView();
    view->trashOldBuild();  // no sheet: ignored
    view->reinstall(groupOf(*view, wget));
    view->trashOldBuild();  // not reinstalled yet: ignored
    EXPECT_TRUE(fs::exists(keg));

    runToEnd(*view);
    EXPECT_EQ(view->updateLog(), echoed + "brew reinstall wget\nPATH=" +
                                     std::string(reinstallPath) + "\n\nFinished. Exit code 0.");
    EXPECT_EQ(view->updatedIDs(), (std::set<std::string>{wget}));

    view->trashOldBuild();
    while (view->updateLog().find("\nMoved ") == std::string::npos) queue.runNextWhenPosted();
    EXPECT_FALSE(fs::exists(keg));
    EXPECT_TRUE(fs::is_directory(trash.folder() / "wget"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(view->updateLog().ends_with(
        "\nMoved " + keg + " to Trash.\nCleaned 1 dead symlink. You can close this."));
    EXPECT_EQ(roots(view->scanner().groups()), (std::vector<std::string>{alpha, beta, uni, kext}));

    view->closeReinstallSheet();
    EXPECT_EQ(view->updateTarget(), std::nullopt);
    EXPECT_EQ(view->updateLog(), "");
    EXPECT_EQ(view->updatedIDs(), (std::set<std::string>{wget})) << "kept for this run";
}

TEST_F(ContentViewReinstallTest, GivenAFailedOrImpossibleReinstallWeShouldOnlyReportIt) {
    const auto view = makeView();
    view->reinstall(groupOf(*view, wget));
    view->runReinstall();
    EXPECT_EQ(view->updateLog(), std::string(brewMissingMessage));
    EXPECT_FALSE(view->updating());

    fakeBrew("echo failed\nexit 3\n");
    runToEnd(*view);
    EXPECT_EQ(view->updateLog(), echoed + "failed\n\nFinished. Exit code 3.");
    EXPECT_TRUE(view->updatedIDs().empty());
    view->trashOldBuild();
    EXPECT_TRUE(fs::exists(keg));

    view->reinstall(groupOf(*view, alpha));  // no formula in its path
    view->runReinstall();
    EXPECT_EQ(view->updateLog(), "");
    EXPECT_FALSE(view->updating());
}

}  // namespace
}  // namespace morvane
