#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "sheets/Observation.hpp"

class QPushButton;

namespace morvane {

// A sheet over its main window: modal to that window alone (a real sheet where the platform has
// them), of a fixed width, with a height that follows its content. A sheet never closes itself:
// Escape and the window's close button ask `dismiss`, which changes the window state that closes
// it; without `dismiss` they do nothing.
class SheetDialog : public QDialog {
  public:
    SheetDialog(QWidget& window, int width, std::function<void()> dismiss);

    // Sets the height the content needs at the sheet's width; called after the content changed.
    void fitToContent();
    // Ends every observation, so a sheet that is closing no longer follows the window state.
    void detach();

    // Escape and the close button.
    void reject() override;

  protected:
    // Follows the window state for as long as the sheet is attached.
    void keep(Observation observation);
    // A push button that Return presses only when it is the default one.
    [[nodiscard]] QPushButton* addButton(const QString& title, std::function<void()> action);
    // Gives the button the sheet's Return key.
    static void makeDefault(QPushButton& button);
    // Draws the button's title in the destructive colour.
    static void makeDestructive(QPushButton& button);
    // The large control size of the inspector's and the confirmation's buttons.
    static void makeLarge(QPushButton& button);

  private:
    int width_;
    std::function<void()> dismiss_;
    std::vector<Observation> observations_;
};

}  // namespace morvane
