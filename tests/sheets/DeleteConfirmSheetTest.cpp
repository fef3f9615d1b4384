#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QScreen>
#include <filesystem>

#include "sheets/LeftoverList.hpp"
#include "sheets/SheetFixture.hpp"
#include "support/ScriptedAuthenticator.hpp"
#include "widgets/ElidedLabel.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Whether the widget on screen is what it would draw now, once the parts marked for repainting
// are painted: a change the view was never told of stays as it was on screen.
bool screenShowsTheDrawingOf(QWidget& widget) {
    QApplication::processEvents();
    QWidget& window = *widget.window();
    QEvent paintMarked(QEvent::UpdateRequest);  // now, not at the platform's next frame
    QCoreApplication::sendEvent(&window, &paintMarked);
    const QRect area(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    const QPixmap onScreen = window.screen()->grabWindow(window.winId(), area.x(), area.y(),
                                                         area.width(), area.height());
    const QPixmap drawnNow = widget.grab();
    return onScreen.toImage().convertToFormat(QImage::Format_RGB32) ==
           drawnNow.toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(DeleteConfirmTexts, GivenCountsWeShouldWordTheSummaryAndTheHeader) {
    const std::string rest =
        " will be moved to the Trash. You can restore them from the Trash until you empty it.";
    EXPECT_EQ(DeleteConfirmSheet::summaryText(1), "1 item" + rest);
    EXPECT_EQ(DeleteConfirmSheet::summaryText(0), "0 items" + rest);
    EXPECT_EQ(DeleteConfirmSheet::summaryText(2), "2 items" + rest);
    EXPECT_EQ(DeleteConfirmSheet::leftoverHeader({{"/a", false, false, true, {}},
                                                  {"/b", true, false, false, {}},
                                                  {"/c", false, true, true, {}}}),
              "Also found leftover files (2 selected):");
}

TEST(LeftoverBadges, GivenAnEntryWeShouldBadgeNameMatchesBeforeSystemWideOnes) {
    using Badges = std::vector<LeftoverBadge>;
    const LeftoverBadge nameMatch{"name match", theme::SystemColor::orange};
    const LeftoverBadge admin{"admin", theme::SystemColor::red};
    const struct {
        bool fuzzy, system;
        Badges badges;
    } cases[] = {
        {false, false, {}},
        {true, false, {nameMatch}},
        {false, true, {admin}},
        {true, true, {nameMatch, admin}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeftoverList::badges({"/a", c.fuzzy, c.system, true, {}}), c.badges)
            << c.fuzzy << c.system;
}

// Entries set again with the same paths redraw the switches that changed, with no click or focus
// change to repaint their rows.
TEST(LeftoverListTest, GivenASwitchChangedFromOutsideWeShouldRedrawIt) {
    std::vector<Leftover> leftovers = {{"/a", false, false, true, {}},
                                       {"/b", false, false, false, {}}};
    LeftoverList list([](const std::string&, bool) {});
    list.setLeftovers(leftovers);
    list.resize(400, 200);
    list.show();
    ASSERT_TRUE(screenShowsTheDrawingOf(*list.viewport()));
    const QImage before = list.viewport()->grab().toImage();

    leftovers[1].on = true;
    list.setLeftovers(leftovers);
    EXPECT_NE(list.viewport()->grab().toImage(), before) << "the switch is drawn on";
    EXPECT_TRUE(screenShowsTheDrawingOf(*list.viewport()));
}

TEST(ElidedLabelTest, GivenTooLittleRoomWeShouldShortenTheTextInItsMiddle) {
    const QString path = QStringLiteral("/Library/LaunchDaemons/") + QString(80, QLatin1Char('x')) +
                         QStringLiteral("/com.example.helper.plist");
    ElidedLabel label;
    label.setText(path);
    label.resize(label.sizeHint().width() + 1, label.sizeHint().height());
    EXPECT_EQ(label.shownText(), path) << "room for all of it";
    label.resize(200, label.height());
    const QString shown = label.shownText();
    ASSERT_TRUE(shown.contains(QStringLiteral("…")));
    EXPECT_TRUE(path.startsWith(shown.section(QStringLiteral("…"), 0, 0)));
    EXPECT_TRUE(path.endsWith(shown.section(QStringLiteral("…"), 1)));
    EXPECT_GT(shown.indexOf(QStringLiteral("…")), 3);
    EXPECT_LT(shown.indexOf(QStringLiteral("…")), shown.size() - 4);
}

// alpha has leftovers found by its identifier, one of them system-wide, and one by its name.
class DeleteConfirmSheetTest : public test::SheetFixture {
  protected:
    std::string preferencesFile =
        dir.write("home/Library/Preferences/com.example.alpha.plist", "x");
    std::string caches = dir.makeDir("home/Library/Caches/com.example.alpha");
    std::string support = dir.makeDir("home/Library/Application Support/Alpha");
    std::string daemon = dir.write("SystemLibrary/LaunchDaemons/com.example.alpha.plist", "x");

    void SetUp() override {
        SheetFixture::SetUp();
        bundleInfo.identifiers[alpha] = "com.example.alpha";
    }

    // The moves run on a thread of their own; their result comes through the main queue.
    void waitForRemoval() {
        while (view->removing()) queue.runNextWhenPosted();
    }

    // The sheet appears once the leftover search, on a thread of its own, has posted its result.
    DeleteConfirmSheet& openSheet(std::set<std::string> selection) {
        view->setSelection(std::move(selection));
        view->removeSelected();
        EXPECT_NE(presenter->deleteConfirm(), nullptr);
        while (view->searchingLeftovers()) queue.runNextWhenPosted();
        EXPECT_TRUE(presenter->deleteConfirm()->isVisible());
        return *presenter->deleteConfirm();
    }

    static QStringList shownItems(const DeleteConfirmSheet& sheet) {
        QStringList items;
        const auto* model = sheet.items().model();
        for (int row = 0; row < model->rowCount(); ++row)
            items.push_back(model->index(row, 0).data().toString());
        return items;
    }

    // The leftovers as their switches show them.
    static std::vector<Leftover> shownLeftovers(const DeleteConfirmSheet& sheet) {
        return sheet.leftoverList().leftovers();
    }

    // A click on the switch the list draws for `path`.
    static void clickSwitch(const DeleteConfirmSheet& sheet, const std::string& path) {
        const auto centre = sheet.leftoverList().switchCentre(path);
        ASSERT_TRUE(centre) << path;
        QTest::mouseClick(sheet.leftoverList().viewport(), Qt::LeftButton, {}, *centre);
    }
};

TEST_F(DeleteConfirmSheetTest, GivenLeftoversWeShouldListThemWithBadgesAndALiveCount) {
    openWindow();
    DeleteConfirmSheet& sheet = openSheet({alpha, wget, beta});

    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.summary().text().toStdString(), DeleteConfirmSheet::summaryText(2));
    EXPECT_EQ(shownItems(sheet),
              (QStringList{QString::fromStdString(alpha), QString::fromStdString(wget)}))
        << "the Apple-signed row is not removable";
    ASSERT_EQ(view->leftovers().size(), 4u);
    EXPECT_EQ(shownLeftovers(sheet), view->leftovers());
    EXPECT_TRUE(sheet.leftoverHeading().isVisible());
    EXPECT_TRUE(sheet.leftoverList().isVisible());
    EXPECT_TRUE(sheet.note().isVisible());
    EXPECT_EQ(sheet.leftoverHeading().text(), "Also found leftover files (3 selected):");
    EXPECT_EQ(sheet.note().text(),
              "Bundle-ID matches are reliable. \u201Cname match\u201D items are matched by app "
              "name and may be shared by other software, so they are off by default. Review "
              "before removing.");

    clickSwitch(sheet, support);
    EXPECT_EQ(sheet.leftoverHeading().text(), "Also found leftover files (4 selected):");
    clickSwitch(sheet, caches);
    clickSwitch(sheet, daemon);
    EXPECT_EQ(sheet.leftoverHeading().text(), "Also found leftover files (2 selected):");
    const std::vector<Leftover> switched = {{preferencesFile, false, false, true, {}},
                                            {caches, false, false, false, {}},
                                            {daemon, false, true, false, {}},
                                            {support, true, false, true, {}}};
    EXPECT_EQ(view->leftovers(), switched);
    EXPECT_EQ(shownLeftovers(sheet), switched);
    EXPECT_TRUE(screenShowsTheDrawingOf(*sheet.leftoverList().viewport()));
    // A click beside a switch, on the path, switches nothing.
    const QPoint onPath = *sheet.leftoverList().switchCentre(caches) + QPoint(100, 0);
    QTest::mouseClick(sheet.leftoverList().viewport(), Qt::LeftButton, {}, onPath);
    EXPECT_EQ(view->leftovers(), switched);

    // Space switches the current row; Return still presses Move to Trash from the list.
    sheet.leftoverList().setFocus();
    sheet.leftoverList().setCurrentIndex(sheet.leftoverList().model()->index(1, 0));
    press(sheet, Qt::Key_Space);
    EXPECT_TRUE(view->leftovers()[1].on);
    EXPECT_TRUE(screenShowsTheDrawingOf(*sheet.leftoverList().viewport()));
    press(sheet, Qt::Key_Space);
    EXPECT_EQ(view->leftovers(), switched);
    EXPECT_TRUE(screenShowsTheDrawingOf(*sheet.leftoverList().viewport()));
    press(sheet, Qt::Key_Return);
    // While the moves run the sheet stays, and neither button nor switch can be pressed.
    EXPECT_EQ(presenter->deleteConfirm(), &sheet);
    EXPECT_FALSE(sheet.moveButton().isEnabled());
    EXPECT_FALSE(sheet.cancelButton().isEnabled());
    EXPECT_FALSE(sheet.leftoverList().isEnabled());
    press(sheet, Qt::Key_Escape);
    EXPECT_EQ(presenter->deleteConfirm(), &sheet) << "Escape cannot close it meanwhile";
    waitForRemoval();
    EXPECT_FALSE(fs::exists(alpha));
    EXPECT_FALSE(fs::exists(support));
    EXPECT_TRUE(fs::exists(caches));
    EXPECT_EQ(presenter->deleteConfirm(), nullptr);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(view->selection().empty());
}

TEST_F(DeleteConfirmSheetTest, GivenASearchUnderWayWeShouldAppearWithItsResultOrAfterAMoment) {
    openWindow();
    view->setSelection({alpha});
    view->removeSelected();
    DeleteConfirmSheet* sheet = presenter->deleteConfirm();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->isVisible()) << "a quick search ends before the sheet appears";
    queue.runNextWhenPosted();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->leftoverList().isVisible());
    EXPECT_TRUE(sheet->moveButton().isEnabled());
    view->cancelDeleteConfirm();
    settle();

    // A result that is slow to come: the sheet appears without it, and Move to Trash waits.
    view->removeSelected();
    sheet = presenter->deleteConfirm();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }));
    EXPECT_FALSE(sheet->leftoverList().isVisible());
    EXPECT_FALSE(sheet->moveButton().isEnabled());
    press(*sheet, Qt::Key_Return);
    EXPECT_FALSE(view->removing());
    queue.runNextWhenPosted();
    EXPECT_EQ(shownLeftovers(*sheet).size(), 4u);
    EXPECT_TRUE(sheet->leftoverList().isVisible());
    EXPECT_TRUE(sheet->moveButton().isEnabled());
}

TEST_F(DeleteConfirmSheetTest, GivenNoLeftoversWeShouldShowNoLeftoverSection) {
    openWindow();
    DeleteConfirmSheet& sheet = openSheet({wget});
    EXPECT_EQ(sheet.summary().text().toStdString(), DeleteConfirmSheet::summaryText(1));
    EXPECT_FALSE(sheet.leftoverHeading().isVisible());
    EXPECT_FALSE(sheet.leftoverList().isVisible());
    EXPECT_FALSE(sheet.note().isVisible());
    const int withoutSection = sheet.height();

    view->cancelDeleteConfirm();
    settle();
    EXPECT_TRUE(fs::exists(wget));
    EXPECT_EQ(view->selection(), (std::set<std::string>{wget})) << "Cancel keeps the selection";
    EXPECT_GT(openSheet({alpha}).height(), withoutSection + 150);
}

TEST_F(DeleteConfirmSheetTest, GivenTheSelectionEmptiedWhileOpenWeShouldCountNoItems) {
    openWindow();
    DeleteConfirmSheet& sheet = openSheet({alpha});
    view->setSelection({});
    EXPECT_EQ(sheet.summary().text().toStdString(), DeleteConfirmSheet::summaryText(0));
    EXPECT_TRUE(shownItems(sheet).isEmpty());
    EXPECT_EQ(view->leftovers().size(), 4u) << "the leftovers found at the opening stay listed";
    EXPECT_TRUE(sheet.leftoverList().isVisible());

    click(sheet.moveButton());
    waitForRemoval();
    EXPECT_TRUE(fs::exists(alpha));
    EXPECT_EQ(presenter->deleteConfirm(), nullptr);
}

TEST_F(DeleteConfirmSheetTest, GivenAuthenticationRefusedWeShouldStayOpenAndMoveNothing) {
    test::ScriptedAuthenticator refusing(true, false);
    authenticator = &refusing;
    openWindow();
    DeleteConfirmSheet& sheet = openSheet({alpha});

    click(sheet.moveButton());
    refusing.finishReplies();
    queue.drain();

    EXPECT_EQ(presenter->deleteConfirm(), &sheet);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(fs::exists(alpha));
    EXPECT_TRUE(fs::exists(preferencesFile));
    EXPECT_EQ(view->alert(), std::nullopt);
    EXPECT_EQ(view->leftovers().size(), 4u) << "the leftovers are not searched again";
}

TEST_F(DeleteConfirmSheetTest, GivenADoublePressWeShouldAskOnceAndMoveOnce) {
    test::ScriptedAuthenticator confirming(true, true);
    authenticator = &confirming;
    openWindow();
    DeleteConfirmSheet& sheet = openSheet({alpha});

    click(sheet.moveButton());
    click(sheet.moveButton());
    confirming.finishReplies();
    EXPECT_TRUE(queue.runOne());
    waitForRemoval();
    EXPECT_EQ(queue.drain(), 0);

    EXPECT_EQ(confirming.reasons(),
              (std::vector<std::string>{"confirm moving 1 item(s) to the Trash"}));
    EXPECT_FALSE(fs::exists(alpha));
    EXPECT_EQ(presenter->deleteConfirm(), nullptr);

    // A press that still reaches the closing sheet starts nothing.
    click(sheet.moveButton());
    confirming.finishReplies();
    EXPECT_EQ(queue.drain(), 0);
    EXPECT_EQ(confirming.reasons().size(), 1u);
}

}  // namespace
}  // namespace morvane
