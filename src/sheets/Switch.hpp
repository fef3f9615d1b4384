#pragma once

#include <QAbstractButton>

namespace morvane {

// An on/off switch: a rounded track with a knob, checked when on. Space and a click toggle it.
class Switch final : public QAbstractButton {
  public:
    explicit Switch(QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace morvane
