#pragma once

#include <functional>

#include "sheets/SheetDialog.hpp"
#include "view/ContentView.hpp"

class QLabel;
class QPushButton;

namespace morvane {

// The terms to accept before the first use, or quit instead. Only its two buttons end it:
// Escape, the window's close button and clicks outside do nothing.
class DisclaimerSheet final : public SheetDialog {
  public:
    DisclaimerSheet(QWidget& window, ContentView& view, std::function<void()> quit);

    // The terms as written; rich text, like the help's paragraphs.
    [[nodiscard]] static QString terms();

    [[nodiscard]] QLabel& heading() const { return *heading_; }
    [[nodiscard]] QLabel& termsLabel() const { return *terms_; }
    [[nodiscard]] QPushButton& quitButton() const { return *quit_; }
    [[nodiscard]] QPushButton& acceptButton() const { return *accept_; }

  private:
    QLabel* heading_;
    QLabel* terms_;
    QPushButton* quit_;
    QPushButton* accept_;
};

}  // namespace morvane
