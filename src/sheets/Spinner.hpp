#pragma once

#include <QBasicTimer>
#include <QWidget>

namespace morvane {

// A small progress indicator of unknown duration that turns while it is shown.
class Spinner final : public QWidget {
  public:
    explicit Spinner(QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool turning() const { return timer_.isActive(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QBasicTimer timer_;
    int step_ = 0;
};

}  // namespace morvane
