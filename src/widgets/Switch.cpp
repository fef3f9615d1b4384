#include "widgets/Switch.hpp"

#include <QPainter>

#include "widgets/Theme.hpp"

namespace morvane {

namespace {

constexpr int trackWidth = 32;
constexpr int trackHeight = 18;
constexpr int knobInset = 2;
constexpr double offTrackOpacity = 0.18;
constexpr double disabledOpacity = 0.45;
constexpr double focusRingWidth = 1.5;
constexpr double knobEdgeWidth = 0.5;

}  // namespace

QSize switchSize() { return {trackWidth, trackHeight}; }

void drawSwitch(QPainter& painter, QPointF topLeft, SwitchLook look, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!look.enabled) painter.setOpacity(painter.opacity() * disabledOpacity);

    const QRectF track(topLeft, QSizeF(trackWidth, trackHeight));
    const double radius = trackHeight / 2.0;
    const QColor accent = palette.color(QPalette::Highlight);
    const QColor offFill = theme::primaryFill(palette, offTrackOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.on ? accent : offFill);
    painter.drawRoundedRect(track, radius, radius);

    const double knob = trackHeight - 2 * knobInset;
    const double knobX = look.on ? track.right() - knobInset - knob : track.left() + knobInset;
    painter.setBrush(Qt::white);
    painter.setPen(QPen(offFill, knobEdgeWidth));
    painter.drawEllipse(QRectF(knobX, track.top() + knobInset, knob, knob));

    if (look.focused) {
        const double inset = focusRingWidth / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(accent, focusRingWidth));
        painter.drawRoundedRect(track.adjusted(inset, inset, -inset, -inset), radius, radius);
    }
    painter.restore();
}

}  // namespace morvane
