#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "widgets/Theme.hpp"
#include "window/TextLayoutCache.hpp"

namespace morvane {
namespace {

struct Case {
    const char* name;
    std::string text;
    QRectF area;
    Qt::Alignment alignment;
    Qt::TextElideMode elide;
    QFont::Weight weight;
};

constexpr Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int fontSize = 13;

// A picture of one text, drawn either from the cache or by QPainter::drawText of the elided
// text, as the table drew it before.
QImage picture(const Case& c, TextLayoutCache* cache) {
    QImage image(320, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(3, 5);  // a cell is drawn at an offset in the viewport
    painter.setPen(QColor(20, 30, 40, 150));
    const QFont font = theme::listFont(fontSize, c.weight);
    if (cache) {
        cache->draw(painter, c.area, c.text, c.alignment, c.elide);
    } else {
        painter.setFont(font);
        const QString text = QString::fromStdString(c.text);
        painter.drawText(
            c.area, static_cast<int>(c.alignment),
            c.elide == Qt::ElideNone
                ? text
                : QFontMetrics(font).elidedText(text, c.elide, static_cast<int>(c.area.width())));
    }
    return image;
}

TEST(TextLayoutCache, GivenCellTextsWeShouldDrawThePixelsDrawTextDraws) {
    const std::string path = "/Applications/Some Long Vendor Folder/Pixel Forge Studio.app";
    const Case cases[] = {
        {"short left", "x86_64", {6, 0, 150, 26}, left, Qt::ElideRight, QFont::Normal},
        {"elided at the end",
         "Developer ID Application: Some Vendor",
         {6, 0, 90, 26},
         left,
         Qt::ElideRight,
         QFont::Normal},
        {"elided in the middle", path, {30, 2, 160, 25}, left, Qt::ElideMiddle, QFont::Normal},
        {"badge centred on a half pixel",
         "Manual",
         {6, 5.5, 60, 17},
         Qt::AlignCenter,
         Qt::ElideNone,
         QFont::Medium},
        {"symbols from fallback fonts",
         "arm64 ✓",
         {6, 0, 100, 26},
         left,
         Qt::ElideRight,
         QFont::Normal},
        {"right-to-left and left-to-right",
         "עברית mixed",
         {6, 0, 150, 26},
         left,
         Qt::ElideRight,
         QFont::Normal},
        {"taller than its area: clipped",
         "Tape Deck 2.app",
         {6, 4, 150, 8},
         left,
         Qt::ElideRight,
         QFont::Normal},
        {"wider than its badge: clipped",
         "MacPorts",
         {6, 4, 30, 17},
         Qt::AlignCenter,
         Qt::ElideNone,
         QFont::Medium},
        {"trailing spaces, centred",
         "brew  ",
         {6, 4, 80, 17},
         Qt::AlignCenter,
         Qt::ElideNone,
         QFont::Medium},
        {"a line break in a name",
         "first\nsecond",
         {6, 0, 150, 40},
         left,
         Qt::ElideRight,
         QFont::Normal},
        {"empty", "", {6, 0, 150, 26}, left, Qt::ElideRight, QFont::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextLayoutCache cache(theme::listFont(fontSize, c.weight));
        const QImage expected = picture(c, nullptr);
        EXPECT_TRUE(picture(c, &cache) == expected) << "first draw";
        EXPECT_TRUE(picture(c, &cache) == expected) << "drawn from the kept layout";
    }
}

TEST(TextLayoutCache, GivenTheSameTextAtAnotherWidthWeShouldElideItAgain) {
    TextLayoutCache cache(theme::listFont(fontSize));
    const std::string text = "/Library/Application Support/Vendor/Helpers/agent";
    const Case wide{"wide", text, {6, 0, 300, 26}, left, Qt::ElideMiddle, QFont::Normal};
    const Case narrow{"narrow", text, {6, 0, 80, 26}, left, Qt::ElideMiddle, QFont::Normal};
    EXPECT_TRUE(picture(wide, &cache) == picture(wide, nullptr));
    EXPECT_TRUE(picture(narrow, &cache) == picture(narrow, nullptr));
    EXPECT_FALSE(picture(wide, nullptr) == picture(narrow, nullptr));
}

TEST(TextLayoutCache, GivenATextWeShouldMeasureItAsTheFontDoes) {
    const QFont font = theme::listFont(fontSize, QFont::Medium);
    TextLayoutCache cache(font);
    for (const char* text : {"Apple", "brew", "MacPorts", "Manual", "Keep", ""})
        EXPECT_EQ(cache.advance(text), QFontMetrics(font).horizontalAdvance(text)) << text;
}

}  // namespace
}  // namespace morvane
