#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QLabel>

#include "sheets/SheetFixture.hpp"

namespace morvane {
namespace {

TEST(AboutVersion, GivenTheBuildsVersionWeShouldShowItOrOnePointZero) {
    EXPECT_EQ(AboutSheet::versionText("2.3.1"), "Version 2.3.1");
    EXPECT_EQ(AboutSheet::versionText(""), "Version 1.0");
}

class AboutSheetTest : public test::SheetFixture {
  protected:
    void TearDown() override {
        SheetFixture::TearDown();
        QApplication::setWindowIcon(QIcon());
    }
};

TEST_F(AboutSheetTest, GivenTheApplicationIconWeShouldStretchItToTheSquareAndShowTheVersion) {
    // A wide image: stretched, it fills the square; kept in proportion, it would leave bands.
    QImage wide(64, 32, QImage::Format_ARGB32);
    wide.fill(QColor(0, 120, 200));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(wide)));
    openWindow();
    notifications.post(showAboutNotification);
    AboutSheet* sheet = presenter->about();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);

    EXPECT_EQ(sheet->version().text(), AboutSheet::versionText(MORVANE_VERSION));
    const QPixmap pixmap = sheet->icon().pixmap();
    EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(196, 196));
    const QImage image = pixmap.toImage();
    for (const QPoint point : {QPoint(2, 2), QPoint(image.width() / 2, image.height() / 2),
                               QPoint(image.width() - 3, image.height() - 3)})
        EXPECT_EQ(image.pixelColor(point), QColor(0, 120, 200)) << point.x() << "," << point.y();

    press(*sheet, Qt::Key_Return);
    EXPECT_FALSE(view->showAbout());
    EXPECT_EQ(presenter->about(), nullptr);
}

}  // namespace
}  // namespace morvane
