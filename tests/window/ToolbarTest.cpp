#include <gtest/gtest.h>

#include <QTest>
#include <functional>

#include "window/WindowFixture.hpp"

namespace morvane::test {
namespace {

class ToolbarTest : public WindowFixture {
  protected:
    static std::vector<std::string> itemsOf(const QComboBox& menu) {
        std::vector<std::string> items;
        for (int i = 0; i < menu.count(); ++i) items.push_back(menu.itemText(i).toStdString());
        return items;
    }

    void finishScan(MainWindow& window) {
        while (window.view().scanner().scanning()) queue.runNextWhenPosted();
        queue.drain();
    }
};

TEST_F(ToolbarTest, GivenIdleAndThenScanningWeShouldEnableExactlyTheControlsThatMayAct) {
    auto window = makeWindow();
    Toolbar& bar = window->toolbar();
    EXPECT_TRUE(bar.scanButton().isVisible());
    EXPECT_FALSE(bar.stopButton().isVisible());
    EXPECT_TRUE(bar.scopeMenu().isEnabled());
    EXPECT_EQ(bar.folderButton().text(), "Folder…");
    EXPECT_TRUE(bar.folderButton().isEnabled());
    EXPECT_FALSE(bar.clearFolderButton().isVisible());
    EXPECT_TRUE(bar.intelOnlyBox().isChecked());
    EXPECT_EQ(bar.removalButton().text(), "Move to Trash");
    EXPECT_FALSE(bar.removalButton().isEnabled());
    EXPECT_TRUE(bar.exportButton().isEnabled());

    // Apple's row is pruned from the selection, the undeletable rows are not counted.
    window->view().setSelection({alpha, beta, wget, kext});
    EXPECT_EQ(bar.removalButton().text(), "Move to Trash (2)");
    EXPECT_TRUE(bar.removalButton().isEnabled());

    folderPicker.answer = dir / "Applications";
    QTest::mouseClick(&bar.folderButton(), Qt::LeftButton);
    EXPECT_EQ(bar.folderButton().text(), "Applications");
    EXPECT_TRUE(bar.clearFolderButton().isVisible());
    EXPECT_FALSE(bar.scopeMenu().isEnabled());

    QTest::mouseClick(&bar.scanButton(), Qt::LeftButton);
    ASSERT_TRUE(window->view().scanner().scanning());
    EXPECT_FALSE(bar.scanButton().isVisible());
    EXPECT_TRUE(bar.stopButton().isVisible());
    for (QWidget* control : std::initializer_list<QWidget*>{
             &bar.scopeMenu(), &bar.folderButton(), &bar.clearFolderButton(), &bar.removalButton(),
             &bar.exportButton()})
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    for (QWidget* control :
         std::initializer_list<QWidget*>{&bar.stopButton(), &bar.intelOnlyBox(),
                                         &bar.categoryMenu(), &bar.fixMenu(), &bar.sizeMenu()})
        EXPECT_TRUE(control->isEnabled()) << control->metaObject()->className();

    finishScan(*window);
    EXPECT_TRUE(bar.scanButton().isVisible());
    EXPECT_TRUE(bar.folderButton().isEnabled());
    EXPECT_FALSE(bar.scopeMenu().isEnabled());  // the custom folder still holds
    QTest::mouseClick(&bar.clearFolderButton(), Qt::LeftButton);
    EXPECT_FALSE(bar.clearFolderButton().isVisible());
    EXPECT_TRUE(bar.scopeMenu().isEnabled());
    EXPECT_EQ(bar.folderButton().text(), "Folder…");
}

TEST_F(ToolbarTest, GivenRowsWeShouldCountThemInBothFilterMenusAndFilterTheTableByAChoice) {
    auto window = makeWindow();
    Toolbar& bar = window->toolbar();
    EXPECT_EQ(itemsOf(bar.categoryMenu()),
              (std::vector<std::string>{"All (8)", "", "App (4)", "Driver / Ext (1)", "Plug-in (0)",
                                        "Library (0)", "CLI tool (2)", "Helper (0)", "Other (1)"}));
    EXPECT_EQ(itemsOf(bar.fixMenu()),
              (std::vector<std::string>{"All fixes", "", "Apple (1)", "brew (2)", "MacPorts (0)",
                                        "Manual (4)", "Keep (1)"}));
    EXPECT_EQ(itemsOf(bar.sizeMenu()), (std::vector<std::string>{"Small", "Medium", "Large"}));

    bar.categoryMenu().setCurrentIndex(3);
    emit bar.categoryMenu().activated(3);
    EXPECT_EQ(window->view().categoryFilter(), Category::driver);
    EXPECT_EQ(shownRoots(*window), std::vector<std::string>{kext});
    // The counts stay those of every row.
    EXPECT_EQ(bar.fixMenu().itemText(5).toStdString(), "Manual (4)");

    emit bar.fixMenu().activated(3);
    EXPECT_EQ(window->view().fixFilter(), Fix::homebrew);
    EXPECT_TRUE(shownRoots(*window).empty());
    emit bar.categoryMenu().activated(0);
    EXPECT_EQ(window->view().categoryFilter(), std::nullopt);
    EXPECT_EQ(shownRoots(*window).size(), 2U);

    emit bar.sizeMenu().activated(2);
    EXPECT_EQ(window->view().fontDelta(), 8);
    EXPECT_EQ(preferences.numberValue(fontDeltaKey), 8.0);
}

TEST_F(ToolbarTest, GivenAStoredSizeNoChoiceHasWeShouldSelectNoChoice) {
    preferences.setNumber(fontDeltaKey, 5);
    auto window = makeWindow();
    EXPECT_EQ(window->toolbar().sizeMenu().currentIndex(), -1);
}

TEST_F(ToolbarTest, GivenReturnWeShouldScanOnlyWhileIdle) {
    auto window = makeWindow();
    folderPicker.answer = dir / "Applications";
    window->view().chooseFolder();
    window->table().setFocus();
    QTest::keyClick(&window->table(), Qt::Key_Return);
    ASSERT_TRUE(window->view().scanner().scanning());
    QTest::keyClick(&window->table(), Qt::Key_Return);
    EXPECT_TRUE(window->view().scanner().scanning());  // Return never presses Stop
    finishScan(*window);
    window->view().clearFolder();
    EXPECT_FALSE(window->view().scanner().scanning());
}

// Return that chooses an item in an open pop-up is the pop-up's: it filters or sizes, and the
// window's Scan never sees it.
TEST_F(ToolbarTest, GivenReturnInAnOpenPopUpWeShouldChooseTheItemAndStartNoScan) {
    auto window = makeWindow();
    Toolbar& bar = window->toolbar();
    ContentView& view = window->view();
    struct Case {
        const char* name;
        QComboBox& menu;
        std::function<bool()> chosen;  // Down from the first choice, then Return
    };
    const Case cases[] = {
        {"scope", bar.scopeMenu(), [&] { return view.scope() == Scope::deep; }},
        {"category", bar.categoryMenu(),
         [&] { return view.categoryFilter() == Category::application; }},
        {"fix", bar.fixMenu(), [&] { return view.fixFilter() == Fix::apple; }},
        {"size", bar.sizeMenu(), [&] { return view.fontDelta() == 4; }},
    };
    for (const Case& popUp : cases) {
        SCOPED_TRACE(popUp.name);
        popUp.menu.showPopup();
        QWidget* list = popUp.menu.view();
        ASSERT_TRUE(list->isVisible());
        // As the window system delivers keys: to the focused window, which hands them to the open
        // pop-up once its shortcuts had their chance.
        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
        QTest::keyClick(window->windowHandle(), Qt::Key_Return);
        EXPECT_FALSE(list->isVisible());
        EXPECT_TRUE(popUp.chosen());
        EXPECT_FALSE(view.scanner().scanning());
    }

    // The same way in, with the table focused and no pop-up open, Return scans.
    folderPicker.answer = dir / "Applications";
    view.chooseFolder();
    window->table().setFocus();
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(view.scanner().scanning());
    finishScan(*window);
}

TEST_F(ToolbarTest, GivenTheScannerWeShouldShowProgressThenTheTotalsOfEveryRow) {
    auto window = makeWindow();
    StatusBar& status = window->statusLine();
    EXPECT_EQ(status.totalsLabel().text().toStdString(), "8 items · 8 Intel files");
    EXPECT_FALSE(status.lastScanLabel().isVisible());
    window->view().setCategoryFilter(Category::driver);
    EXPECT_EQ(status.totalsLabel().text().toStdString(), "8 items · 8 Intel files");

    folderPicker.answer = dir / "Applications";
    window->view().chooseFolder();
    window->view().scan();
    EXPECT_TRUE(status.spinner().isVisible());
    EXPECT_EQ(status.progressLabel().text().toStdString(), "Scanning… 0 files");
    EXPECT_FALSE(status.totalsLabel().isVisible());
    finishScan(*window);
    EXPECT_FALSE(status.spinner().isVisible());
    EXPECT_EQ(status.totalsLabel().text().toStdString(), "0 items · 0 Intel files");
    EXPECT_TRUE(status.lastScanLabel().isVisible());
    EXPECT_TRUE(status.lastScanLabel().text().startsWith("Last scan: "));
}

}  // namespace
}  // namespace morvane::test
