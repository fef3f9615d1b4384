#include "sheets/ElidedLabel.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "sheets/Labels.hpp"

namespace morvane {

ElidedLabel::ElidedLabel(QString text, const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(std::move(text)) {
    setFont(font);
    setTextColor(*this, color);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(text_);
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text_, Qt::ElideMiddle, width());
}

// Rounded up: eliding compares the exact advance with the width.
QSize ElidedLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))), fontMetrics().height()};
}

// Narrow enough to give way to its neighbours; an ellipsis always fits.
QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")), fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

}  // namespace morvane
