#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>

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

    // No label cut: every shown control lies inside the row, and each text has the room it
    // needs, or is shortened with "…" (a pop-up), or is gone with its button showing the icon
    // and the tooltip alone.
    static void expectNothingClipped(Toolbar& bar) {
        for (QWidget* control : bar.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!control->isVisible()) continue;
            const std::string name = control->metaObject()->className();
            EXPECT_LE(control->geometry().right(), bar.width() - 1) << name;
            auto* button = qobject_cast<QAbstractButton*>(control);
            if (button && button != &bar.clearFolderButton()) {  // an icon alone by design
                if (button->text().isEmpty()) {
                    EXPECT_FALSE(button->icon().isNull()) << name;
                    EXPECT_FALSE(button->toolTip().isEmpty()) << name;
                } else {
                    EXPECT_GE(button->width(), button->sizeHint().width())
                        << name << " " << button->text().toStdString();
                }
            }
            if (auto* label = qobject_cast<QLabel*>(control)) {
                EXPECT_GE(label->width(), label->sizeHint().width());
            }
            if (auto* menu = qobject_cast<ElidingComboBox*>(control)) {
                EXPECT_TRUE(menu->shownText() == menu->currentText() ||
                            menu->shownText().endsWith(QStringLiteral("…")))
                    << menu->currentText().toStdString();
            }
        }
    }

    void finishScan(MainWindow& window) {
        while (window.view().scanner().scanning()) queue.runNextWhenPosted();
        queue.drain();
    }
};

TEST_F(ToolbarTest, GivenIdleAndThenScanningWeShouldEnableExactlyTheControlsThatMayAct) {
    auto window = makeWindow();
    widen(*window);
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

// The rows a scan has found so far show while it runs, selected: moving and exporting them still
// wait for its end.
TEST_F(ToolbarTest, GivenSelectedRowsShownDuringAScanWeShouldKeepRemovalAndExportDisabled) {
    auto window = makeWindow();
    widen(*window);
    Toolbar& bar = window->toolbar();
    const auto tools = scanUntilFirstRows(window->view(), "Scan");
    ASSERT_TRUE(window->view().scanner().scanning());
    const std::string counted = "Move to Trash (" + std::to_string(tools.size()) + ")";
    EXPECT_EQ(bar.removalButton().text().toStdString(), counted);
    EXPECT_FALSE(bar.removalButton().isEnabled());
    EXPECT_FALSE(bar.exportButton().isEnabled());

    finishScan(*window);
    EXPECT_EQ(bar.removalButton().text().toStdString(), counted);
    EXPECT_TRUE(bar.removalButton().isEnabled());
    EXPECT_TRUE(bar.exportButton().isEnabled());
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

TEST_F(ToolbarTest, GivenTheMinimumWidthWeShouldFoldTheRowWithoutCuttingALabel) {
    auto window = makeWindow();
    ASSERT_EQ(window->width(), MainWindow::minimumContentWidth);
    window->view().setSelection({alpha, wget});
    folderPicker.answer = dir.makeDir("A folder with a rather long name for a toolbar");
    window->view().chooseFolder();
    QApplication::processEvents();
    Toolbar& bar = window->toolbar();
    expectNothingClipped(bar);
    EXPECT_EQ(bar.scanButton().text(), "Scan") << "the main action keeps its label longest";
    EXPECT_TRUE(bar.exportButton().text().isEmpty());
    EXPECT_EQ(bar.exportButton().toolTip(), "Export CSV");
    EXPECT_EQ(bar.removalButton().toolTip().toStdString(),
              "Move to Trash (2)\nMove the selected deletable items to the Trash (confirmation "
              "+ Touch ID).");

    widen(*window);
    expectNothingClipped(bar);
    EXPECT_EQ(bar.removalButton().text(), "Move to Trash (2)") << "labels come back";
    EXPECT_FALSE(bar.overflowButton().isVisible());
}

TEST_F(ToolbarTest, GivenARowTooNarrowEvenForIconsWeShouldMoveTheRightEndIntoTheOverflowMenu) {
    auto window = makeWindow();
    window->view().setSelection({alpha});
    Toolbar bar(window->view(), [] {});
    bar.resize(520, bar.sizeHint().height());
    bar.show();
    QApplication::processEvents();
    expectNothingClipped(bar);
    ASSERT_TRUE(bar.overflowButton().isVisible());
    EXPECT_FALSE(bar.exportButton().isVisible());
    EXPECT_FALSE(bar.sizeMenu().isVisible());
    EXPECT_TRUE(bar.scanButton().isVisible());

    QMenu& overflow = *bar.overflowButton().menu();
    emit overflow.aboutToShow();
    std::vector<std::string> items;
    QMenu* size = nullptr;
    for (QAction* action : overflow.actions()) {
        items.push_back(action->text().toStdString());
        if (action->menu() && action->text() == "Size") size = action->menu();
    }
    EXPECT_NE(std::find(items.begin(), items.end(), "Export CSV"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), "Move to Trash (1)"), items.end());
    ASSERT_NE(size, nullptr);
    ASSERT_EQ(size->actions().size(), 3);
    EXPECT_TRUE(size->actions()[0]->isChecked());
    size->actions()[2]->trigger();
    EXPECT_EQ(window->view().fontDelta(), 8);

    bar.resize(2000, bar.height());
    QApplication::processEvents();
    EXPECT_FALSE(bar.overflowButton().isVisible());
    EXPECT_TRUE(bar.exportButton().isVisible());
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
