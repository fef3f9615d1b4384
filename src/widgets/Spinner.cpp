#include "widgets/Spinner.hpp"

#include <QPainter>

#include "widgets/Theme.hpp"

namespace morvane {

namespace {

constexpr int diameter = 16;
constexpr int spokes = 8;
constexpr int frameMilliseconds = 100;
constexpr double spokeWidth = 2.0;

}  // namespace

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(diameter, diameter);
    timer_.setInterval(frameMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % spokes;
        update();
    });
}

QSize Spinner::sizeHint() const { return {diameter, diameter}; }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor base = theme::primaryText(palette());
    for (int spoke = 0; spoke < spokes; ++spoke) {
        QColor color = base;
        // The newest spoke is darkest; the others fade behind it.
        const int age = (step_ - spoke + spokes) % spokes;
        color.setAlphaF(static_cast<float>(1.0 - 0.8 * age / spokes));
        painter.setPen(QPen(color, spokeWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -diameter * 0.22), QPointF(0, -diameter * 0.44));
        painter.rotate(360.0 / spokes);
    }
}

void Spinner::showEvent(QShowEvent*) { timer_.start(); }

void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

}  // namespace morvane
