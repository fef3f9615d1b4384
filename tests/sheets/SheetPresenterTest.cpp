#include <gtest/gtest.h>

#include <functional>

#include "sheets/SheetFixture.hpp"
#include "widgets/QuitKey.hpp"

namespace morvane {
namespace {

class SheetPresenterTest : public test::SheetFixture {};

// A sheet blocks the window and its menu bar, so the application's Quit key must work in the
// sheet itself, whichever sheet it is.
TEST_F(SheetPresenterTest, GivenAnyOpenSheetTheQuitKeyShouldQuit) {
    const QKeyCombination quit = quitKey()[0];
    struct Case {
        const char* name;
        bool accepted;
        std::function<QWidget*()> open;
    };
    const Case cases[] = {
        {"disclaimer", false, [this] { return presenter->disclaimer(); }},
        {"about", true,
         [this] {
             notifications.post(showAboutNotification);
             return presenter->about();
         }},
        {"help", true,
         [this] {
             notifications.post(showHelpNotification);
             return presenter->help();
         }},
        {"inspector", true,
         [this] {
             view->inspect(groupOf(*view, alpha));
             return presenter->inspector();
         }},
        {"reinstall", true,
         [this] {
             view->reinstall(groupOf(*view, wget));
             return presenter->reinstall();
         }},
        {"delete confirmation", true,
         [this] {
             view->setSelection({alpha});
             view->removeSelected();
             while (view->searchingLeftovers()) queue.runNextWhenPosted();
             return presenter->deleteConfirm();
         }},
    };
    for (const Case& sheetCase : cases) {
        SCOPED_TRACE(sheetCase.name);
        preferences.setBool(acceptedDisclaimerKey, sheetCase.accepted);
        openWindow();
        quits = 0;
        QWidget* sheet = sheetCase.open();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->isVisible());
        QApplication::setActiveWindow(sheet);
        QTest::keyClick(sheet, quit.key(), quit.keyboardModifiers());
        EXPECT_EQ(quits, 1);
    }
}

}  // namespace
}  // namespace morvane
