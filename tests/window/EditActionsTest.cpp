#include <gtest/gtest.h>

#include <QTest>
#include <set>

#include "window/WindowFixture.hpp"

namespace morvane::test {
namespace {

class EditActionsTest : public WindowFixture {
  protected:
    struct Enabled {
        bool remove, copy, selectAll;
        bool operator==(const Enabled&) const = default;
    };

    static Enabled enabled(MainWindow& window) {
        EditActions& edit = window.editActions();
        return {edit.deleteAction().isEnabled(), edit.copyPathAction().isEnabled(),
                edit.selectAllAction().isEnabled()};
    }
};

TEST_F(EditActionsTest, GivenTheSelectionAndAScanWeShouldEnableTheItemsAsTheDeleteKeyActs) {
    auto window = makeWindow();
    ContentView& view = window->view();
    EXPECT_EQ(enabled(*window), (Enabled{false, false, true})) << "nothing selected";

    view.setSelection({uni, kext});
    EXPECT_EQ(enabled(*window), (Enabled{false, true, true})) << "only undeletable rows";
    window->editActions().deleteAction().trigger();
    EXPECT_FALSE(view.showDeleteConfirm());

    view.setSelection({alpha});
    EXPECT_EQ(enabled(*window), (Enabled{true, true, true})) << "idle";
    view.setCategoryFilter(Category::plugin);
    EXPECT_EQ(enabled(*window), (Enabled{true, false, false})) << "no row shown";
}

// The Delete item stays active while a scan runs, as the Delete key does.
TEST_F(EditActionsTest, GivenRowsPublishedDuringAScanWeShouldKeepDeleteEnabled) {
    auto window = makeWindow();
    ContentView& view = window->view();
    scanUntilFirstRows(view, "Scan");
    ASSERT_TRUE(view.scanner().scanning());
    EXPECT_FALSE(window->toolbar().removalButton().isEnabled());
    EXPECT_TRUE(window->editActions().deleteAction().isEnabled());
    window->editActions().deleteAction().trigger();
    EXPECT_TRUE(view.showDeleteConfirm());
    view.cancelDeleteConfirm();
    while (view.scanner().scanning()) queue.runNextWhenPosted();
    queue.drain();
}

TEST_F(EditActionsTest, GivenSelectedRowsWeShouldCopyTheShownPathsInTableOrderAndSelectAllShown) {
    auto window = makeWindow();
    ContentView& view = window->view();
    view.setSelection({wget, alpha, uni});
    view.setCategoryFilter(Category::application);  // hides the tool, which stays selected
    window->editActions().copyPathAction().trigger();
    const auto shown = roots(view.visibleRows());
    std::string expected;
    for (const auto& root : shown)
        if (root == alpha || root == uni) expected += (expected.empty() ? "" : "\n") + root;
    ASSERT_EQ(clipboard.texts.size(), 1U);
    EXPECT_EQ(clipboard.texts.front(), expected);
    EXPECT_NE(clipboard.texts.front().find('\n'), std::string::npos);
    EXPECT_EQ(view.copiedPath(), std::nullopt);

    window->editActions().selectAllAction().trigger();
    std::set<std::string> shownApps(shown.begin(), shown.end());
    shownApps.erase(beta);  // Apple's, which cannot be selected
    EXPECT_EQ(view.selection(), shownApps);

    // The keys act while the table has the focus; Apple's row cannot be selected.
    view.setCategoryFilter(std::nullopt);
    view.setSelection({});
    window->table().setFocus();
    QTest::keyClick(&window->table(), Qt::Key_A, Qt::ControlModifier);
    std::set<std::string> all;
    for (const auto& group : view.scanner().groups())
        if (group.root != beta) all.insert(group.root);
    EXPECT_EQ(view.selection(), all);
}

}  // namespace
}  // namespace morvane::test
