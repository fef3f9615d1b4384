#pragma once

#include <QString>
#include <optional>
#include <string>

#include "model/BundleGroup.hpp"
#include "sheets/SheetDialog.hpp"
#include "view/ContentView.hpp"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace morvane {

class ElidedLabel;
class Spinner;

// The native reinstall of one Homebrew group: the formula and the command, Run with a live log,
// and once this group's reinstall succeeded, the removal of its old Intel copy. Shows the group
// as it was when the sheet opened; the log, the running state and the reinstalled roots follow
// the window.
class ReinstallSheet final : public SheetDialog {
  public:
    ReinstallSheet(QWidget& window, ContentView& view);

    // The old formula folder the removal section offers for the root, when there is one that may
    // be removed: never one in the native prefix, which the removal refuses.
    [[nodiscard]] static std::optional<std::string> offeredKeg(const std::string& root);

    [[nodiscard]] const BundleGroup& group() const { return group_; }
    [[nodiscard]] QLabel& formula() const { return *formula_; }
    [[nodiscard]] QLabel& command() const { return *command_; }
    [[nodiscard]] QPlainTextEdit& log() const { return *log_; }
    [[nodiscard]] QWidget& removalSection() const { return *removal_; }
    [[nodiscard]] ElidedLabel* kegLabel() const { return kegLabel_; }
    [[nodiscard]] QPushButton& trashButton() const { return *trash_; }
    [[nodiscard]] Spinner& spinner() const { return *spinner_; }
    [[nodiscard]] QLabel& running() const { return *running_; }
    [[nodiscard]] QPushButton& closeButton() const { return *close_; }
    [[nodiscard]] QPushButton& runButton() const { return *run_; }

  private:
    void showLog();
    void showRunning();
    void showRemoval();

    ContentView& view_;
    BundleGroup group_;
    std::optional<std::string> keg_;
    QLabel* formula_;
    QLabel* command_;
    QPlainTextEdit* log_;
    // What the log box holds, so an appended chunk is added alone rather than the whole log again.
    std::string shownLog_;
    QWidget* removal_;
    ElidedLabel* kegLabel_ = nullptr;
    QPushButton* trash_;
    Spinner* spinner_;
    QLabel* running_;
    QPushButton* close_;
    QPushButton* run_;
};

}  // namespace morvane
