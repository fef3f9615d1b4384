#include "ui/QtClipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace morvane {

void QtClipboard::setText(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}

}  // namespace morvane
