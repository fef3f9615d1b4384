#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace morvane {

// One line of text that is shortened in its middle when it does not fit.
class ElidedLabel final : public QWidget {
  public:
    ElidedLabel(QString text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    [[nodiscard]] const QString& text() const { return text_; }
    // The text as it is drawn at the current width.
    [[nodiscard]] QString shownText() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
};

}  // namespace morvane
