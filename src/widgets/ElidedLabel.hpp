#pragma once

#include <QString>
#include <QWidget>

namespace morvane {

// A one-line label that shortens its text in the middle ("/Applications/…/Tool.app") when the
// space is too narrow, so both ends of a path stay readable. It asks for no width of its own
// beyond a little, so a layout can give it whatever is left.
class ElidedLabel final : public QWidget {
    Q_OBJECT

  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return text_; }
    // The text as drawn at the current width.
    [[nodiscard]] QString shownText() const;
    void setTextColor(const QColor& color);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    QColor color_;
};

}  // namespace morvane
