#include "window/ElidingComboBox.hpp"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace morvane {

namespace {

QString elided(const QComboBox& menu, const QStyleOptionComboBox& option) {
    const QRect room = menu.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, &menu);
    return menu.fontMetrics().elidedText(option.currentText, Qt::ElideRight, room.width());
}

}  // namespace

QString ElidingComboBox::shownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return elided(*this, option);
}

void ElidingComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = elided(*this, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace morvane
