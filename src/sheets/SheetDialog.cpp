#include "sheets/SheetDialog.hpp"

#include <QGuiApplication>
#include <QLayout>
#include <QPushButton>

#include "widgets/Theme.hpp"

namespace morvane {

namespace {

// The buttons of the sheets' bottom rows, in the large control size.
constexpr int largeControlHeight = 30;
constexpr int largeControlMinimumWidth = 96;

// Only the Mac's window system draws sheets; elsewhere a sheet is a dialog over its window.
Qt::WindowFlags sheetFlags() {
    return QGuiApplication::platformName() == QLatin1String("cocoa") ? Qt::Sheet : Qt::Dialog;
}

}  // namespace

SheetDialog::SheetDialog(QWidget& window, int width, std::function<void()> dismiss)
    : QDialog(&window, sheetFlags()), width_(width), dismiss_(std::move(dismiss)) {
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(false);
    setFixedWidth(width_);
}

void SheetDialog::fitToContent() {
    QLayout* content = layout();
    if (!content) return;
    content->activate();
    const int height = content->hasHeightForWidth() ? content->totalHeightForWidth(width_)
                                                    : content->totalSizeHint().height();
    setFixedSize(width_, height);
}

void SheetDialog::detach() { observations_.clear(); }

void SheetDialog::reject() {
    if (dismiss_) dismiss_();
}

void SheetDialog::keep(Observation observation) { observations_.push_back(std::move(observation)); }

QPushButton* SheetDialog::addButton(const QString& title, std::function<void()> action) {
    auto* button = new QPushButton(title, this);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    return button;
}

void SheetDialog::makeDefault(QPushButton& button) {
    button.setAutoDefault(true);
    button.setDefault(true);
}

void SheetDialog::makeDestructive(QPushButton& button) {
    QPalette palette = button.palette();
    palette.setColor(QPalette::ButtonText, theme::systemColor(theme::SystemColor::red, palette));
    button.setPalette(palette);
}

void SheetDialog::makeLarge(QPushButton& button) {
    button.setMinimumHeight(largeControlHeight);
    button.setMinimumWidth(largeControlMinimumWidth);
}

}  // namespace morvane
