#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>

#include "widgets/Theme.hpp"

namespace morvane {
namespace {

TEST(Theme, GivenNoAvenirNextWeShouldDrawTheListInLato) {
    const QStringList families = QFontDatabase::families();
    if (families.contains("Avenir Next") || !families.contains("Lato"))
        GTEST_SKIP() << "needs Lato and no Avenir Next";
    const QFont font = theme::listFont(17);
    EXPECT_EQ(QFontInfo(font).family().toStdString(), "Lato");
    EXPECT_EQ(QFontInfo(font).pixelSize(), 17);
}

TEST(Theme, GivenTheDarkPaletteWeShouldUseTheDarkColours) {
    const QPalette dark = theme::darkPalette();
    EXPECT_TRUE(theme::isDark(dark));
    EXPECT_FALSE(theme::isDark(QPalette(Qt::white)));
    EXPECT_NE(theme::systemColor(theme::SystemColor::red, dark),
              theme::systemColor(theme::SystemColor::red, QPalette(Qt::white)));
}

}  // namespace
}  // namespace morvane
