#include "sheets/SheetPresenter.hpp"

namespace morvane {

namespace {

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
    sheet->show();
}

void SheetPresenter::follow(ViewField field) {
    switch (field) {
        case ViewField::inspectGroup:
            return followInspector();
        case ViewField::showDeleteConfirm:
            return followDeleteConfirm();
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

void SheetPresenter::followDeleteConfirm() {
    const bool opening = view_.showDeleteConfirm() && !deleteConfirm_;
    showWhile(view_.showDeleteConfirm(), deleteConfirm_,
              [this] { return new DeleteConfirmSheet(window_, view_); });
    // The leftovers are searched once per opening, and the sheet shows what was found.
    if (opening) view_.deleteSheetAppeared();
}

void SheetPresenter::followReinstall() {
    const auto& group = view_.updateTarget();
    if (reinstall_ && group && reinstall_->group().root != group->root) close(reinstall_);
    showWhile(group.has_value(), reinstall_, [this] { return new ReinstallSheet(window_, view_); });
}

}  // namespace morvane
