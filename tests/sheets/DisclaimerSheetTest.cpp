#include <gtest/gtest.h>

#include <QLabel>
#include <QTextDocument>

#include "sheets/SheetFixture.hpp"

namespace morvane {
namespace {

class DisclaimerSheetTest : public test::SheetFixture {};

TEST_F(DisclaimerSheetTest, GivenAFirstStartWeShouldShowTheTermsUntilAcceptedWhateverElseIsTried) {
    openWindow();
    DisclaimerSheet* sheet = presenter->disclaimer();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->heading().text(), "Read this before using Morvane");
    QTextDocument terms;
    terms.setHtml(sheet->termsLabel().text());
    EXPECT_EQ(terms.toPlainText().replace(QChar::Nbsp, QLatin1Char(' ')), DisclaimerSheet::terms());
    EXPECT_TRUE(DisclaimerSheet::terms().contains(
        QStringLiteral("correctly.\n\nBy continuing you agree that:\n\u2022  You use this app")));

    press(*sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->close()) << "the window's close button";
    QApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(view->showDisclaimer());
    EXPECT_EQ(presenter->disclaimer(), sheet);

    sheet->quitButton().setFocus();
    press(*sheet, Qt::Key_Return);
    EXPECT_EQ(quits, 0) << "Return accepts, even with the focus on Quit";
    EXPECT_TRUE(preferences.boolValue(acceptedDisclaimerKey).value_or(false));
    EXPECT_FALSE(view->showDisclaimer());
    EXPECT_EQ(presenter->disclaimer(), nullptr);

    openWindow();  // the next launch
    EXPECT_EQ(presenter->disclaimer(), nullptr);
    EXPECT_FALSE(view->showDisclaimer());
}

TEST_F(DisclaimerSheetTest, GivenQuitWeShouldQuitAndLeaveTheTermsUnaccepted) {
    openWindow();
    ASSERT_NE(presenter->disclaimer(), nullptr);
    click(presenter->disclaimer()->quitButton());
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(preferences.boolValue(acceptedDisclaimerKey).has_value());

    openWindow();
    EXPECT_NE(presenter->disclaimer(), nullptr) << "back at the next launch";
}

}  // namespace
}  // namespace morvane
