#include "sheets/Spinner.hpp"

#include <QPainter>
#include <QTimerEvent>

#include "window/Theme.hpp"

namespace morvane {

namespace {

constexpr int side = 16;
constexpr int spokes = 12;
constexpr int stepMilliseconds = 80;
constexpr double spokeWidth = 1.8;
constexpr double innerRadius = 3.5;
constexpr double outerRadius = 7.0;
constexpr double faintestOpacity = 0.15;

}  // namespace

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Spinner::sizeHint() const { return {side, side}; }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor ink = theme::primaryText(palette());
    for (int spoke = 0; spoke < spokes; ++spoke) {
        // The spoke at the current step is the darkest; the ones behind it fade out.
        const int age = (step_ - spoke + spokes) % spokes;
        QColor color = ink;
        color.setAlphaF(static_cast<float>(1.0 - (1.0 - faintestOpacity) * age / (spokes - 1)));
        painter.setPen(QPen(color, spokeWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -innerRadius), QPointF(0, -outerRadius));
        painter.rotate(360.0 / spokes);
    }
}

void Spinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) return QWidget::timerEvent(event);
    step_ = (step_ + 1) % spokes;
    update();
}

void Spinner::showEvent(QShowEvent* event) {
    timer_.start(stepMilliseconds, this);
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

}  // namespace morvane
