#include "sheets/SheetPresenter.hpp"

#include <QShortcut>
#include <QTimer>
#include <chrono>

#include "widgets/QuitKey.hpp"

namespace morvane {

namespace {

// How long the confirmation sheet waits for its leftovers before it appears without them: a
// wait this short looks like no wait at all.
constexpr std::chrono::milliseconds leftoverWait{200};

// Hides the sheet at once and deletes it once control is back in the event loop: the sheet may
// be closing from inside one of its own button clicks.
template <typename Sheet>
void close(QPointer<Sheet>& sheet) {
    if (!sheet) return;
    sheet->detach();
    sheet->hide();
    sheet->deleteLater();
    sheet.clear();
}

}  // namespace

SheetPresenter::SheetPresenter(ContentView& view, QWidget& window, Reveal& reveal,
                               std::function<void()> quit)
    : view_(view), window_(window), reveal_(reveal), quit_(std::move(quit)) {
    observation_ = observe(view_, [this](ViewField field) { follow(field); });
    for (const ViewField field :
         {ViewField::showDisclaimer, ViewField::inspectGroup, ViewField::showDeleteConfirm,
          ViewField::updateTarget, ViewField::showHelp, ViewField::showAbout})
        follow(field);
}

SheetPresenter::~SheetPresenter() {
    observation_.end();
    delete inspector_.data();
    delete deleteConfirm_.data();
    delete reinstall_.data();
    delete help_.data();
    delete about_.data();
    delete disclaimer_.data();
}

template <typename Sheet, typename Make>
void SheetPresenter::showWhile(bool open, QPointer<Sheet>& sheet, Make make) {
    if (!open) return close(sheet);
    if (sheet) return;
    sheet = make();
    offerQuit(*sheet);
    sheet->show();
}

// A sheet blocks its window, menu bar and all, so the application's Quit key is given to the
// sheet as well.
void SheetPresenter::offerQuit(QWidget& sheet) const {
    auto* shortcut = new QShortcut(quitKey(), &sheet);
    QObject::connect(shortcut, &QShortcut::activated, &sheet, quit_);
}

void SheetPresenter::follow(ViewField field) {
    switch (field) {
        case ViewField::inspectGroup:
            return followInspector();
        case ViewField::showDeleteConfirm:
            return followDeleteConfirm();
        case ViewField::searchingLeftovers:
            if (!view_.searchingLeftovers()) showWaitingDeleteConfirm();
            return;
        case ViewField::updateTarget:
            return followReinstall();
        case ViewField::showHelp:
            return showWhile(view_.showHelp(), help_,
                             [this] { return new HelpSheet(window_, view_); });
        case ViewField::showAbout:
            return showWhile(view_.showAbout(), about_,
                             [this] { return new AboutSheet(window_, view_); });
        case ViewField::showDisclaimer:
            return showWhile(view_.showDisclaimer(), disclaimer_,
                             [this] { return new DisclaimerSheet(window_, view_, quit_); });
        default:
            return;
    }
}

// A different group asked for while the sheet is open replaces the sheet.
void SheetPresenter::followInspector() {
    const auto& group = view_.inspectGroup();
    if (inspector_ && group && inspector_->group().root != group->root) close(inspector_);
    showWhile(group.has_value(), inspector_,
              [this] { return new InspectorSheet(window_, view_, reveal_); });
}

// The leftovers are searched once per opening. The sheet appears when they are found, or after a
// short wait without them, so that the layout does not jump as a quick search ends.
void SheetPresenter::followDeleteConfirm() {
    if (!view_.showDeleteConfirm()) return close(deleteConfirm_);
    if (deleteConfirm_) return;
    deleteConfirm_ = new DeleteConfirmSheet(window_, view_);
    offerQuit(*deleteConfirm_);
    view_.deleteSheetAppeared();
    if (!view_.searchingLeftovers()) {
        deleteConfirm_->show();
        return;
    }
    QTimer::singleShot(leftoverWait, deleteConfirm_.data(), [this, sheet = deleteConfirm_.data()] {
        if (deleteConfirm_ == sheet) showWaitingDeleteConfirm();
    });
}

void SheetPresenter::showWaitingDeleteConfirm() {
    if (deleteConfirm_ && !deleteConfirm_->isVisible()) deleteConfirm_->show();
}

void SheetPresenter::followReinstall() {
    const auto& group = view_.updateTarget();
    if (reinstall_ && group && reinstall_->group().root != group->root) close(reinstall_);
    showWhile(group.has_value(), reinstall_, [this] { return new ReinstallSheet(window_, view_); });
}

}  // namespace morvane
