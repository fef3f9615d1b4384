#include <gtest/gtest.h>

#include <QImage>

#include "widgets/Symbols.hpp"

namespace morvane {
namespace {

constexpr const char* usedNames[] = {
    "magnifyingglass",
    "magnifyingglass.circle",
    "magnifyingglass.circle.fill",
    "stop.fill",
    "folder",
    "xmark.circle.fill",
    "trash",
    "square.and.arrow.up",
    "checkmark.circle.fill",
    "arrow.up.circle.fill",
    "doc.on.doc",
    "exclamationmark.triangle.fill",
};

// Pixels of the image drawn in (close to) the tint.
int tintedPixels(const QImage& image, QColor tint) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200 && std::abs(pixel.red() - tint.red()) < 40 &&
                std::abs(pixel.green() - tint.green()) < 40 &&
                std::abs(pixel.blue() - tint.blue()) < 40)
                ++count;
        }
    return count;
}

TEST(Symbols, GivenEveryNameTheWindowUsesWeShouldDrawItInItsTint) {
    const QColor tint(200, 30, 40);
    for (const char* name : usedNames) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(hasSymbol(name));
        const QImage image = symbolPixmap(name, tint, 32, 2.0).toImage();
        EXPECT_EQ(image.size(), QSize(64, 64));
        EXPECT_GT(tintedPixels(image, tint), 40);
    }
}

TEST(Symbols, GivenAnUnknownNameWeShouldGiveNoIcon) {
    EXPECT_FALSE(hasSymbol("gearshape"));
    EXPECT_TRUE(symbolIcon("gearshape", Qt::red).isNull());
}

}  // namespace
}  // namespace morvane
