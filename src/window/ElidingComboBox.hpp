#pragma once

#include <QComboBox>
#include <QString>

namespace morvane {

// A pop-up menu that, given less width than its choice needs, shortens the choice with "…"
// instead of cutting it mid-letter.
class ElidingComboBox final : public QComboBox {
    Q_OBJECT

  public:
    using QComboBox::QComboBox;

    // The current choice as drawn at the current width.
    [[nodiscard]] QString shownText() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace morvane
