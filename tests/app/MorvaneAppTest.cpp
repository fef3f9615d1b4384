#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/AppMenus.hpp"
#include "app/MorvaneApp.hpp"
#include "support/InMemoryPreferences.hpp"
#include "support/TempDir.hpp"

namespace morvane::test {
namespace {

class MorvaneAppTest : public ::testing::Test {
  protected:
    TempDir dir;
    InMemoryPreferences preferences;

    void SetUp() override {
        // The tests close windows; the test program must not end with the last one.
        QApplication::setQuitOnLastWindowClosed(false);
        // Accepted, so no disclaimer sheet holds the windows' keys.
        preferences.setBool(acceptedDisclaimerKey, true);
    }

    [[nodiscard]] std::unique_ptr<MorvaneApp> makeApp() {
        auto app = std::make_unique<MorvaneApp>(AppEnvironment{preferences,
                                                               nullptr,
                                                               dir.makeDir("home"),
                                                               dir / "data/Morvane/last-scan.json",
                                                               dir / "data/Quillfen/last-scan.json",
                                                               {}});
        QApplication::setQuitOnLastWindowClosed(false);
        return app;
    }

    static QAction* menuItem(MainWindow& window, const QString& text) {
        for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
            for (QAction* action : menu->actions())
                if (action->text() == text) return action;
        return nullptr;
    }

    // Runs the application's event loop with `act` as its first event and returns the loop's exit
    // code; a loop that nothing ends is ended after a while with `neverEnded`.
    static int runLoop(const std::function<void()>& act) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(neverEnded); });
        guard.start(loopGuardMs);
        QTimer::singleShot(0, act);
        return QApplication::exec();
    }
    static constexpr int neverEnded = 77;
    static constexpr int loopGuardMs = 20'000;

    static QMenu* menuHolding(MainWindow& window, const QString& text) {
        for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
            for (QAction* action : menu->actions())
                if (action->text() == text) return menu;
        return nullptr;
    }
};

TEST_F(MorvaneAppTest, GivenTheApplicationMenuWeShouldOfferItsItemsInOrder) {
    auto app = makeApp();
    ASSERT_EQ(app->windows().size(), 1U);
    QMenu* menu = menuHolding(*app->windows().front(), aboutItem);
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> items;
    for (const QAction* action : menu->actions())
        items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(items,
              (std::vector<std::string>{"About Morvane", "-", "Check for Updates…",
                                        "Automatically Check for Updates", "-", "Quit Morvane"}));
}

TEST_F(MorvaneAppTest, GivenTheEditMenuWeShouldOfferTheWindowsItemsInOrder) {
    auto app = makeApp();
    MainWindow& window = *app->windows().front();
    QMenu* menu = menuHolding(window, "Delete");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "Edit");
    std::vector<std::string> items;
    for (const QAction* action : menu->actions())
        items.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"Delete", "-", "Copy Path", "Select All"}));
    EXPECT_EQ(menu->actions().front(), &window.editActions().deleteAction());
}

TEST_F(MorvaneAppTest, GivenTwoWindowsWeShouldOpenAboutAndHelpInBoth) {
    auto app = makeApp();
    MainWindow& first = *app->windows().front();
    menuItem(first, newWindowItem)->trigger();
    ASSERT_EQ(app->windows().size(), 2U);
    MainWindow& second = *app->windows().back();
    EXPECT_NE(&first.view(), &second.view());
    EXPECT_NE(&first.view().scanner(), &second.view().scanner());

    menuItem(second, aboutItem)->trigger();
    EXPECT_TRUE(first.view().showAbout());
    EXPECT_TRUE(second.view().showAbout());

    // Ctrl+? reaches the Help item while the table has the focus (the About sheets, modal to
    // their windows, closed first).
    first.view().closeAbout();
    second.view().closeAbout();
    QApplication::setActiveWindow(&first);
    first.table().setFocus();
    QTest::keyClick(&first.table(), Qt::Key_Question, Qt::ControlModifier);
    EXPECT_TRUE(first.view().showHelp());
    EXPECT_TRUE(second.view().showHelp());
}

TEST_F(MorvaneAppTest, GivenNoWindowOpenTheNotificationsShouldReachNobody) {
    auto app = makeApp();
    app->windows().front()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(app->windows().empty());
    app->notifications().post(showAboutNotification);
    app->notifications().post(showHelpNotification);
    MainWindow& next = app->openWindow();
    EXPECT_FALSE(next.view().showAbout());
    EXPECT_FALSE(next.view().showHelp());
}

TEST_F(MorvaneAppTest, GivenTheUpdateItemsWeShouldSayNoFeedExistsAndKeepTheAutomaticSetting) {
    auto app = makeApp();
    MainWindow& window = *app->windows().front();
    QAction* automatic = menuItem(window, automaticChecksItem);
    ASSERT_TRUE(automatic->isCheckable());
    preferences.setBool(automaticUpdateChecksKey, true);
    emit menuHolding(window, automaticChecksItem)->aboutToShow();
    EXPECT_TRUE(automatic->isChecked());
    automatic->trigger();
    EXPECT_EQ(preferences.boolValue(automaticUpdateChecksKey), false);

    menuItem(window, checkForUpdatesItem)->trigger();
    const auto boxes = window.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front()->text().toStdString(), noUpdateFeedMessage);
    boxes.front()->close();
}

TEST_F(MorvaneAppTest, GivenTheDisclaimerItsQuitShouldEndTheEventLoopAndLeaveTheTermsUnaccepted) {
    preferences.setBool(acceptedDisclaimerKey, false);
    auto app = makeApp();
    MainWindow& window = *app->windows().front();
    DisclaimerSheet* sheet = window.sheets().disclaimer();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(runLoop([sheet] { QTest::mouseClick(&sheet->quitButton(), Qt::LeftButton); }), 0);
    EXPECT_EQ(preferences.boolValue(acceptedDisclaimerKey), false);
}

// The menu's Quit with a sheet open that refuses to be dismissed (the disclaimer) and with one
// that would close first (About).
TEST_F(MorvaneAppTest, GivenAnOpenSheetTheMenusQuitShouldEndTheEventLoop) {
    struct Case {
        const char* name;
        bool accepted;
    };
    for (const Case& sheetCase : {Case{"disclaimer", false}, Case{"about", true}}) {
        SCOPED_TRACE(sheetCase.name);
        preferences.setBool(acceptedDisclaimerKey, sheetCase.accepted);
        auto app = makeApp();
        MainWindow& window = *app->windows().front();
        if (sheetCase.accepted) menuItem(window, aboutItem)->trigger();
        QAction* quit = menuItem(window, "Quit Morvane");
        ASSERT_NE(quit, nullptr);
        EXPECT_EQ(runLoop([quit] { quit->trigger(); }), 0);
    }
}

}  // namespace
}  // namespace morvane::test
