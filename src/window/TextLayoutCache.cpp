#include "window/TextLayoutCache.hpp"

#include <QFontMetrics>
#include <QTextLine>
#include <QTextOption>
#include <functional>
#include <utility>

namespace morvane {

namespace {

// Several screens of cells; past it the cache starts afresh, so scrolling through a long list
// cannot grow it without bound.
constexpr std::size_t maximumEntries = 2048;
// The width drawText gives a line it does not wrap.
constexpr qreal unwrappedLineWidth = 0x01000000;
// drawText reads this character as the separator of a text's length variants.
constexpr char16_t lengthVariantSeparator = 0x9C;

// Text that drawText would not draw as one plain line.
bool needsDrawText(const QString& text) {
    for (const QChar character : text)
        if (character == u'\n' || character == u'\r' || character == QChar::LineSeparator ||
            character == QChar::ParagraphSeparator || character == lengthVariantSeparator)
            return true;
    return false;
}

// One line laid out as drawText lays out a text that does not wrap.
std::unique_ptr<QTextLayout> laidOut(const QString& text, const QPainter& painter) {
    auto layout = std::make_unique<QTextLayout>(text, painter.font());
    QTextOption option(Qt::AlignLeft);
    option.setTextDirection(painter.layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);  // keeps the shaped glyphs for every later draw
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(unwrappedLineWidth);
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

}  // namespace

std::size_t TextLayoutCache::KeyHash::operator()(const Key& key) const noexcept {
    const std::size_t text = std::hash<std::string>{}(key.text);
    return text ^ (static_cast<std::size_t>(key.width) << 2 ^ static_cast<std::size_t>(key.elide)) *
                      0x9E3779B97F4A7C15ULL;
}

TextLayoutCache::TextLayoutCache(QFont font) : font_(std::move(font)) {}

void TextLayoutCache::draw(QPainter& painter, const QRectF& area, const std::string& text,
                           Qt::Alignment alignment, Qt::TextElideMode elide) {
    painter.setFont(font_);
    if (text.empty()) return;  // drawText draws nothing either
    const int width = elide == Qt::ElideNone ? 0 : static_cast<int>(area.width());
    const Entry& found = entry(painter, {text, width, elide});
    if (!found.layout) {
        painter.drawText(area, static_cast<int>(alignment), found.shown);
        return;
    }
    // Placed as drawText places it: the line's box centred vertically, and horizontally by its
    // advance; what would reach out of the area is clipped.
    const QTextLine line = found.layout->lineAt(0);
    const qreal height = line.ascent() + line.descent();
    const qreal top = area.top() + (area.height() - height) / 2;
    const bool centred = alignment & Qt::AlignHCenter;
    const qreal natural = line.naturalTextWidth();
    const QRectF bounds(area.left() + (centred ? (area.width() - natural) / 2 : 0), top, natural,
                        height);
    const qreal left = area.left() + (centred ? (area.width() - line.horizontalAdvance()) / 2 : 0);
    const bool clipped = !area.contains(bounds);
    if (clipped) {
        painter.save();
        painter.setClipRect(area, Qt::IntersectClip);
    }
    line.draw(&painter, QPointF(left, top));
    if (clipped) painter.restore();
}

int TextLayoutCache::advance(const std::string& text) {
    auto found = advances_.find(text);
    if (found == advances_.end()) {
        if (advances_.size() >= maximumEntries) advances_.clear();
        const int width = QFontMetrics(font_).horizontalAdvance(QString::fromStdString(text));
        found = advances_.emplace(text, width).first;
    }
    return found->second;
}

const TextLayoutCache::Entry& TextLayoutCache::entry(const QPainter& painter, Key key) {
    if (const auto found = layouts_.find(key); found != layouts_.end()) return found->second;
    if (layouts_.size() >= maximumEntries) layouts_.clear();
    const QString whole = QString::fromStdString(key.text);
    Entry made;
    made.shown = key.elide == Qt::ElideNone
                     ? whole
                     : QFontMetrics(painter.font()).elidedText(whole, key.elide, key.width);
    if (!needsDrawText(made.shown)) made.layout = laidOut(made.shown, painter);
    return layouts_.emplace(std::move(key), std::move(made)).first->second;
}

}  // namespace morvane
