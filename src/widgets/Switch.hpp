#pragma once

#include <QPalette>
#include <QPointF>
#include <QSize>

class QPainter;

namespace morvane {

// How an on/off switch is drawn: a rounded track with a knob, at the right end when on.
struct SwitchLook {
    bool on = false;
    bool enabled = true;
    bool focused = false;  // a ring in the accent colour
};

// The track's size.
[[nodiscard]] QSize switchSize();

// Draws the switch with its track's top-left corner at `topLeft`.
void drawSwitch(QPainter& painter, QPointF topLeft, SwitchLook look, const QPalette& palette);

}  // namespace morvane
