#include "window/StatusBar.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <algorithm>

#include "view/StatusLine.hpp"
#include "widgets/Theme.hpp"

namespace morvane {

namespace {

// Layout in points.
constexpr int itemSpacing = 14;
constexpr int padding = 8;

}  // namespace

StatusBar::StatusBar(const Scanner& scanner, QWidget* parent) : QWidget(parent), scanner_(scanner) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(itemSpacing);
    row->setContentsMargins(padding, padding, padding, padding);
    row->addWidget(&spinner_);
    row->addWidget(&progress_);
    row->addWidget(&path_, 1);
    row->addWidget(&totals_);
    row->addWidget(&lastScan_);
    row->addStretch(0);
    setFontDelta(0);
    paintSecondary();
    refresh();
}

void StatusBar::setFontDelta(int fontDelta) {
    setFont(theme::listFont(std::max(1, theme::baseFontSize + fontDelta)));
}

void StatusBar::paintSecondary() {
    const QColor secondary = theme::secondaryText(palette());
    path_.setTextColor(secondary);
    for (QLabel* label : {&totals_, &lastScan_}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondary);
        label->setPalette(palette);
    }
}

void StatusBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) paintSecondary();
    QWidget::changeEvent(event);
}

void StatusBar::refresh() {
    const StatusLine line = statusLine(scanner_);
    spinner_.setVisible(line.scanning);
    progress_.setVisible(line.scanning);
    path_.setVisible(line.scanning);
    totals_.setVisible(!line.scanning);
    lastScan_.setVisible(!line.scanning && !line.lastScan.empty());
    progress_.setText(QString::fromStdString(line.progress));
    path_.setText(QString::fromStdString(line.currentPath));
    totals_.setText(QString::fromStdString(line.totals));
    lastScan_.setText(QString::fromStdString(line.lastScan));
}

}  // namespace morvane
