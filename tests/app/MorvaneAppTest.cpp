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
#include "platform/PlistBounds.hpp"
#include "platform/WholeFile.hpp"
#include "scan/ScanFile.hpp"
#include "sheets/SheetPresenter.hpp"
#include "signing/MachOSignInfoLookup.hpp"
#include "support/HostilePlist.hpp"
#include "support/InMemoryPreferences.hpp"
#include "support/TempDir.hpp"
#include "window/BrewPlanExport.hpp"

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

    [[nodiscard]] std::unique_ptr<MorvaneApp> makeApp(SignInfoLookup signInfoLookup = {}) {
        auto app = std::make_unique<MorvaneApp>(
            AppEnvironment{preferences, nullptr, dir.makeDir("home"), cacheFile(),
                           dir / "data/Quillfen/last-scan.json", std::move(signInfoLookup), false,
                           HomebrewPrefixes{dir / "usr/local", dir / "opt/homebrew"}});
        QApplication::setQuitOnLastWindowClosed(false);
        return app;
    }

    [[nodiscard]] std::string cacheFile() const { return dir / "data/Morvane/last-scan.json"; }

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

// Given a cache listing a bundle whose Info.plist would exhaust libplist's stack or memory, the
// window should start, look its signature up as a bundle without an Info.plist, and stay up; it
// crashed at every start before.
TEST_F(MorvaneAppTest, GivenACacheListingABundleWithAHostileInfoPlistWeShouldStayUp) {
    constexpr std::size_t fewPast = 3;
    constexpr std::size_t farPast = 300000;
    constexpr std::size_t bombLevels = 40;
    constexpr int lookupTimeoutMs = 60000;
    const struct {
        const char* name;
        std::string infoPlist;
    } cases[] = {
        {"xml a few past", nestedInfoPlist(PlistForm::xml, maxPlistDepth + fewPast)},
        {"xml far past", nestedInfoPlist(PlistForm::xml, farPast)},
        {"binary far past", nestedInfoPlist(PlistForm::binary, farPast)},
        {"binary cycle", cyclicInfoPlist()},
        {"binary shared bomb", sharedInfoPlist(bombLevels)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bundle = dir.makeDir(std::string("apps/") + c.name + "/Hostile.app");
        dir.write(std::string("apps/") + c.name + "/Hostile.app/Contents/Info.plist", c.infoPlist);
        ScanFile cache;
        cache.date = 1;
        cache.roots = {dir / "apps"};
        cache.hits = {BinaryHit{bundle + "/Contents/MacOS/Hostile", {"x86_64"}, 4096, 1, 1}};
        dir.write("data/Morvane/last-scan.json", encodeScanFile(cache));

        auto app = makeApp(machOSignInfoLookup());
        const auto signatureSaved = [&] {
            const auto text = readWholeFile(cacheFile());
            const auto saved = text ? decodeScanFile(*text) : std::nullopt;
            return saved && saved->signatures.contains(bundle);
        };
        ASSERT_TRUE(QTest::qWaitFor(signatureSaved, lookupTimeoutMs));
        const auto saved = decodeScanFile(*readWholeFile(cacheFile()));
        EXPECT_EQ(saved->signatures.at(bundle), (SignInfo{false, "unsigned"}));
        ASSERT_EQ(app->windows().size(), 1U);
        EXPECT_TRUE(app->windows().front()->isVisible());
    }
}

TEST_F(MorvaneAppTest, GivenAnIntelPrefixWithACellarWeShouldOfferItsHomebrewPlan) {
    auto app = makeApp();
    MainWindow& window = *app->windows().front();
    QMenu* file = menuHolding(window, exportBrewPlanItem);
    ASSERT_NE(file, nullptr);
    QAction* item = menuItem(window, exportBrewPlanItem);
    emit file->aboutToShow();
    EXPECT_FALSE(item->isEnabled()) << "no Cellar in " << (dir / "usr/local");
    dir.makeDir("usr/local/Cellar");
    emit file->aboutToShow();
    EXPECT_TRUE(item->isEnabled());
}

}  // namespace
}  // namespace morvane::test
