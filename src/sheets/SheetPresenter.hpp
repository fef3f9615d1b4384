#pragma once

#include <QPointer>
#include <functional>

#include "platform/Reveal.hpp"
#include "sheets/AboutSheet.hpp"
#include "sheets/DeleteConfirmSheet.hpp"
#include "sheets/DisclaimerSheet.hpp"
#include "sheets/HelpSheet.hpp"
#include "sheets/InspectorSheet.hpp"
#include "sheets/Observation.hpp"
#include "sheets/ReinstallSheet.hpp"
#include "view/ContentView.hpp"

class QWidget;

namespace morvane {

// Opens and closes the sheets of one main window as the window state asks: each sheet is open
// exactly while its field is set, and is built afresh each time it opens. Must be destroyed
// before the ContentView and the window.
class SheetPresenter {
  public:
    // `quit` ends the application; the disclaimer's Quit and the Quit key in any sheet call it.
    SheetPresenter(ContentView& view, QWidget& window, Reveal& reveal, std::function<void()> quit);
    ~SheetPresenter();
    SheetPresenter(const SheetPresenter&) = delete;
    SheetPresenter& operator=(const SheetPresenter&) = delete;

    // The open sheets; null while closed. The confirmation sheet is open, but not yet shown,
    // while it waits a moment for its leftovers.
    [[nodiscard]] InspectorSheet* inspector() const { return inspector_; }
    [[nodiscard]] DeleteConfirmSheet* deleteConfirm() const { return deleteConfirm_; }
    [[nodiscard]] ReinstallSheet* reinstall() const { return reinstall_; }
    [[nodiscard]] HelpSheet* help() const { return help_; }
    [[nodiscard]] AboutSheet* about() const { return about_; }
    [[nodiscard]] DisclaimerSheet* disclaimer() const { return disclaimer_; }

  private:
    void follow(ViewField field);
    void followInspector();
    void followDeleteConfirm();
    // Shows the confirmation sheet that was waiting for its leftovers.
    void showWaitingDeleteConfirm();
    void followReinstall();
    void offerQuit(QWidget& sheet) const;
    template <typename Sheet, typename Make>
    void showWhile(bool open, QPointer<Sheet>& sheet, Make make);

    ContentView& view_;
    QWidget& window_;
    Reveal& reveal_;
    std::function<void()> quit_;
    QPointer<InspectorSheet> inspector_;
    QPointer<DeleteConfirmSheet> deleteConfirm_;
    QPointer<ReinstallSheet> reinstall_;
    QPointer<HelpSheet> help_;
    QPointer<AboutSheet> about_;
    QPointer<DisclaimerSheet> disclaimer_;
    Observation observation_;
};

}  // namespace morvane
