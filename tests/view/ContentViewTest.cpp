#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "scan/Migration.hpp"
#include "view/ContentViewFixture.hpp"

namespace morvane {
namespace {

using ContentViewTest = test::ContentViewFixture;

TEST_F(ContentViewTest, GivenANewWindowWeShouldStartWithTheInitialFieldsAndTheCachedRows) {
    const auto view = makeView();
    EXPECT_EQ(view->customRoot(), std::nullopt);
    EXPECT_EQ(view->scope(), Scope::smart);
    EXPECT_EQ(view->alert(), std::nullopt);
    EXPECT_EQ(view->sortOrder(),
              (SortOrder{{SortColumn::categoryLabel, SortDirection::ascending}}));
    EXPECT_EQ(view->categoryFilter(), std::nullopt);
    EXPECT_EQ(view->fixFilter(), std::nullopt);
    EXPECT_TRUE(view->selection().empty());
    EXPECT_EQ(view->copiedPath(), std::nullopt);
    EXPECT_FALSE(view->showDeleteConfirm());
    EXPECT_FALSE(view->acceptedDisclaimer());
    EXPECT_FALSE(view->showDisclaimer());
    EXPECT_FALSE(view->showAbout());
    EXPECT_FALSE(view->showHelp());
    EXPECT_TRUE(view->leftovers().empty());
    EXPECT_EQ(view->inspectGroup(), std::nullopt);
    EXPECT_EQ(view->updateTarget(), std::nullopt);
    EXPECT_EQ(view->updateLog(), "");
    EXPECT_FALSE(view->updating());
    EXPECT_TRUE(view->updatedIDs().empty());
    EXPECT_EQ(view->fontDelta(), 0);
    EXPECT_FALSE(view->scanner().scanning()) << "no scan starts by itself";

    // Category order first (App, CLI tool, Driver / Ext), the cache's order within a category.
    EXPECT_EQ(roots(view->visibleRows()), (std::vector<std::string>{alpha, beta, uni, wget, kext}));
}

TEST_F(ContentViewTest, GivenNoCacheWeShouldShowNothingAndCountNothing) {
    std::filesystem::remove(cacheFile);
    const auto view = makeView();
    view->setSelection({alpha});
    EXPECT_TRUE(view->visibleRows().empty());
    EXPECT_TRUE(view->deletableSelection().empty());
    const FilterCounts counts = view->filterCounts();
    EXPECT_EQ(counts.total, 0u);
    for (const auto category : allCategories) EXPECT_EQ(counts.of(category), 0u);
    for (const auto fix : fixMenuOrder) EXPECT_EQ(counts.of(fix), 0u);
}

TEST_F(ContentViewTest, GivenStoredPreferencesWeShouldReadThemAtCreationAndWriteEachChange) {
    struct Case {
        std::optional<bool> accepted;
        std::optional<double> delta;
        bool expectedAccepted;
        int expectedDelta;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, false, 0},
        {true, 8, true, 8},
        {false, 12, false, 12},  // a size the menu does not offer is kept as it is
        {std::nullopt, -3, false, -3},
        {std::nullopt, 4.75, false, 4},
        {std::nullopt, 1e300, false, 0},  // no int: as if unset
        {std::nullopt, std::nan(""), false, 0},
    };
    for (const auto& c : cases) {
        test::InMemoryPreferences stored;
        if (c.accepted) stored.setBool(acceptedDisclaimerKey, *c.accepted);
        if (c.delta) stored.setNumber(fontDeltaKey, *c.delta);
        preferences = stored;
        const auto view = makeView();
        EXPECT_EQ(view->acceptedDisclaimer(), c.expectedAccepted);
        EXPECT_EQ(view->fontDelta(), c.expectedDelta);
    }

    const auto view = makeView();
    view->setFontDelta(4);
    EXPECT_EQ(preferences.numberValue(fontDeltaKey), 4.0);
    view->acceptDisclaimer();
    EXPECT_EQ(preferences.boolValue(acceptedDisclaimerKey), true);
    const auto next = makeView();
    EXPECT_EQ(next->fontDelta(), 4);
    EXPECT_TRUE(next->acceptedDisclaimer());
}

TEST_F(ContentViewTest, GivenADisclaimerAcceptedByThePredecessorWeShouldNotAskAgain) {
    test::InMemoryPreferences predecessor;
    predecessor.setBool(acceptedDisclaimerKey, true);
    const auto view =
        makeView(MigrationInputs{preferences, &predecessor, dir / "none.json", cacheFile});
    EXPECT_TRUE(view->acceptedDisclaimer());
    view->windowShown();
    EXPECT_FALSE(view->showDisclaimer());
}

TEST_F(ContentViewTest, GivenTheFirstShowingWeShouldOpenTheDisclaimerUntilItIsAccepted) {
    const auto view = makeView();
    view->windowShown();
    EXPECT_TRUE(view->showDisclaimer());
    view->acceptDisclaimer();
    EXPECT_FALSE(view->showDisclaimer());
    EXPECT_TRUE(view->acceptedDisclaimer());
    view->windowShown();
    EXPECT_FALSE(view->showDisclaimer());

    const auto again = makeView();  // accepted in the preferences now
    again->windowShown();
    EXPECT_FALSE(again->showDisclaimer());
}

TEST_F(ContentViewTest, GivenASelectionWeShouldDropRootsKnownToBeAppleSignedAndKeepTheRest) {
    const auto view = makeView();
    std::vector<ViewField> heard;
    (void)view->addObserver([&](ViewField field) { heard.push_back(field); });

    view->setSelection({alpha, beta, dir / "gone.app"});
    EXPECT_EQ(view->selection(), (std::set<std::string>{alpha, dir / "gone.app"}));
    EXPECT_EQ(heard, (std::vector<ViewField>{ViewField::selection})) << "one write";

    view->setSelection({beta});
    EXPECT_TRUE(view->selection().empty());
}

TEST_F(ContentViewTest, GivenASignatureThatArrivesAfterTheSelectionWeShouldKeepTheRowSelected) {
    signInfoLookup = [this](const std::string& root) {
        return SignInfo{root == alpha, root == alpha ? "Software Signing" : "unsigned"};
    };
    const auto view = makeView();
    view->setSelection({alpha, wget});
    while (!view->scanner().isAppleSigned(alpha)) queue.runNextWhenPosted();
    queue.drain();

    EXPECT_EQ(view->selection(), (std::set<std::string>{alpha, wget}));
    EXPECT_EQ(roots(view->deletableSelection()), (std::vector<std::string>{wget}));
    view->setSelection({alpha, wget, uni});
    EXPECT_EQ(view->selection(), (std::set<std::string>{wget, uni})) << "the next change prunes";
}

TEST_F(ContentViewTest, GivenSelectedRowsWeShouldOfferOnlyTheDeletableOnesInScannerOrder) {
    const auto view = makeView();
    view->setSortOrder({{SortColumn::name, SortDirection::descending}});
    view->setSelection({wget, kext, uni, alpha});
    EXPECT_EQ(roots(view->deletableSelection()), (std::vector<std::string>{alpha, wget}));

    view->setCategoryFilter(Category::driver);  // hides both
    EXPECT_EQ(roots(view->visibleRows()), (std::vector<std::string>{kext}));
    EXPECT_EQ(roots(view->deletableSelection()), (std::vector<std::string>{alpha, wget}));
    EXPECT_EQ(view->selection().size(), 4u);
}

TEST_F(ContentViewTest, GivenFiltersThatMatchNothingTogetherWeShouldStillCountEachChoice) {
    const auto view = makeView();
    view->setCategoryFilter(Category::application);
    view->setFixFilter(Fix::homebrew);
    EXPECT_TRUE(view->visibleRows().empty());
    const FilterCounts counts = view->filterCounts();
    EXPECT_EQ(counts.total, 5u);
    EXPECT_EQ(counts.of(Category::application), 3u);
    EXPECT_EQ(counts.of(Fix::homebrew), 1u);
    EXPECT_EQ(counts.of(Fix::apple), 1u);
    EXPECT_EQ(counts.of(Fix::keep), 1u);

    view->setFixFilter(Fix::keep);
    EXPECT_EQ(roots(view->visibleRows()), (std::vector<std::string>{uni}));
}

TEST_F(ContentViewTest, GivenAFolderOrAScopeWeShouldComputeTheScanRoots) {
    const auto view = makeView();
    const auto smart = view->scanRoots();
    ASSERT_EQ(smart.size(), 11u);
    EXPECT_EQ(smart[1], home + "/Applications");

    folderPicker.answer = std::nullopt;
    view->chooseFolder();
    EXPECT_EQ(view->customRoot(), std::nullopt) << "a cancelled choice changes nothing";

    folderPicker.answer = dir / "Tools";
    view->setScope(Scope::deep);
    view->chooseFolder();
    EXPECT_EQ(view->scanRoots(), (std::vector<std::string>{dir / "Tools"}));
    view->clearFolder();
    EXPECT_EQ(view->customRoot(), std::nullopt);
    EXPECT_EQ(view->scanRoots(), (std::vector<std::string>{"/"}));
}

// Given a folder chosen through a link, the window should keep its real path; given one that can
// no longer be listed, Scan should name it in the alert and start nothing.
TEST_F(ContentViewTest, GivenAChosenFolderWeShouldKeepItsRealPathAndNameItWhenItCannotBeListed) {
    const auto view = makeView();
    const std::string tools = std::filesystem::canonical(dir.makeDir("Tools")).string();
    dir.write("Tools/tool", "x");
    std::filesystem::create_directory_symlink(tools, dir / "alias");
    folderPicker.answer = (dir / "alias") + "/";
    view->chooseFolder();
    EXPECT_EQ(view->customRoot(), tools);

    std::filesystem::remove_all(tools);
    const auto rowsBefore = view->scanner().groups().size();
    view->scan();
    EXPECT_EQ(view->alert(), "Cannot scan " + tools + ": No such file or directory");
    EXPECT_FALSE(view->scanner().scanning());
    EXPECT_EQ(view->scanner().groups().size(), rowsBefore) << "the previous results stay";
}

TEST_F(ContentViewTest, GivenRowRequestsWeShouldSetTheFieldsThatOpenTheirSheets) {
    const auto view = makeView();
    view->setSelection({uni, kext});
    view->removeSelected();
    EXPECT_FALSE(view->showDeleteConfirm()) << "nothing deletable is selected";

    view->setSelection({uni, alpha});
    view->removeSelected();
    EXPECT_TRUE(view->showDeleteConfirm());
    view->cancelDeleteConfirm();
    EXPECT_FALSE(view->showDeleteConfirm());
    EXPECT_EQ(view->selection(), (std::set<std::string>{uni, alpha})) << "Cancel keeps it";

    view->removeOne(groupOf(*view, uni));
    EXPECT_EQ(view->selection(), (std::set<std::string>{uni}));
    EXPECT_FALSE(view->showDeleteConfirm());
    view->setSelection({alpha, wget});
    view->removeOne(groupOf(*view, wget));
    EXPECT_EQ(view->selection(), (std::set<std::string>{wget}));
    EXPECT_TRUE(view->showDeleteConfirm());

    view->inspect(groupOf(*view, uni));
    EXPECT_EQ(view->inspectGroup()->root, uni);
    view->closeInspector();
    EXPECT_EQ(view->inspectGroup(), std::nullopt);

    view->replaceLog("old text");
    view->reinstall(groupOf(*view, wget));
    EXPECT_EQ(view->updateTarget()->root, wget);
    EXPECT_EQ(view->updateLog(), "");

    view->copyPath(alpha);
    view->copyPathToClipboard(wget);
    EXPECT_EQ(clipboard.texts, (std::vector<std::string>{alpha, wget}));
    EXPECT_EQ(view->copiedPath(), alpha) << "Copy Path of the menu moves no mark";

    view->showAlert("Something failed");
    EXPECT_EQ(view->alert(), "Something failed");
    view->dismissAlert();
    EXPECT_EQ(view->alert(), std::nullopt);
}

TEST_F(ContentViewTest, GivenTheMenuNotificationsWeShouldOpenAboutAndHelpInEveryLiveWindow) {
    const auto first = makeView();
    auto second = makeView();
    notifications.post(showAboutNotification);
    EXPECT_TRUE(first->showAbout());
    EXPECT_TRUE(second->showAbout());
    EXPECT_FALSE(first->showHelp());

    second.reset();  // a closed window stops observing
    notifications.post(showHelpNotification);
    EXPECT_TRUE(first->showHelp());
    first->closeAbout();
    first->closeHelp();
    EXPECT_FALSE(first->showAbout());
    EXPECT_FALSE(first->showHelp());
}

}  // namespace
}  // namespace morvane
