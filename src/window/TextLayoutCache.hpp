#pragma once

#include <QFont>
#include <QPainter>
#include <QString>
#include <QTextLayout>
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

namespace morvane {

// The one-line texts of one font, shaped (and elided) once and kept for the next paint: the
// table draws the same texts on every repaint, and laying each out again was most of the cost of
// a repaint. Drawing from here gives the pixels QPainter::drawText gives.
class TextLayoutCache {
  public:
    explicit TextLayoutCache(QFont font);

    [[nodiscard]] const QFont& font() const { return font_; }

    // Draws `text` in the cache's font and the painter's pen as QPainter::drawText(area,
    // alignment, text) would, first elided to the area's width by `elide` (Qt::ElideNone: as it
    // is). `alignment` is Qt::AlignVCenter with Qt::AlignLeft or Qt::AlignHCenter. Leaves the
    // painter's font set to the cache's.
    void draw(QPainter& painter, const QRectF& area, const std::string& text,
              Qt::Alignment alignment, Qt::TextElideMode elide = Qt::ElideNone);
    // QFontMetrics::horizontalAdvance of `text` in the cache's font.
    [[nodiscard]] int advance(const std::string& text);

  private:
    struct Key {
        std::string text;
        int width;  // the width elided to; 0 when not elided
        Qt::TextElideMode elide;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    struct Entry {
        QString shown;  // the text after eliding
        // Null when drawText would break the text into lines or read length variants: such text
        // is drawn by drawText itself.
        std::unique_ptr<QTextLayout> layout;
    };

    // The laid-out text for `key` in the painter's font, made on first use.
    const Entry& entry(const QPainter& painter, Key key);

    QFont font_;
    std::unordered_map<Key, Entry, KeyHash> layouts_;
    std::unordered_map<std::string, int> advances_;
};

}  // namespace morvane
