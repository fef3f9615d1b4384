#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace morvane {

// Gives the widget's text this colour, over a window background as over a list's.
void setTextColor(QWidget& widget, const QColor& color);

// A label that shows `text` exactly as written.
[[nodiscard]] QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color,
                                 QWidget* parent);

}  // namespace morvane
