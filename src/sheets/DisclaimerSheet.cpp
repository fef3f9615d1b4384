#include "sheets/DisclaimerSheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "sheets/Labels.hpp"
#include "sheets/RichText.hpp"
#include "widgets/Symbols.hpp"
#include "widgets/Theme.hpp"

namespace morvane {

namespace {

constexpr int sheetWidth = 540;
constexpr int margin = 22;
constexpr int spacing = 14;
constexpr int title3Size = 15;
constexpr int headingIconSpacing = 6;
constexpr int bodySize = 13;

}  // namespace

QString DisclaimerSheet::terms() {
    return QStringLiteral(
        "Morvane finds Intel-only files and can move them to the Trash. Deleting the wrong files "
        "can break applications, or even stop macOS from working correctly.\n\nBy continuing you "
        "agree that:\n\u2022  You use this app entirely at your own risk.\n\u2022  You are solely "
        "responsible for anything you choose to delete.\n\u2022  The author is not liable for "
        "data loss, broken apps, an unbootable system, or any financial or time losses that "
        "result from using this app.\n\u2022  You agree to keep a current backup, such as Time "
        "Machine, before deleting anything.\n\nDeleted items go to the Trash, not permanent "
        "erasure. You can restore them until you empty the Trash. Morvane will not delete Apple "
        "or SIP-protected system files. Everything you choose to remove is your responsibility. "
        "Great power requires great responsibility!");
}

DisclaimerSheet::DisclaimerSheet(QWidget& window, ContentView& view, std::function<void()> quit)
    : SheetDialog(window, sheetWidth, {}) {
    setWindowTitle(QStringLiteral("Read this before using Morvane"));
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    const QPalette colors = palette();
    const QColor orange = theme::systemColor(theme::SystemColor::orange, colors);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);

    const QFont headingFont = theme::systemFont(title3Size, QFont::Bold);
    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(headingIconSpacing);
    auto* icon = new QLabel(this);
    const int iconSide = QFontMetrics(headingFont).height();
    icon->setPixmap(symbolPixmap("exclamationmark.triangle.fill", orange, iconSide,
                                 window.devicePixelRatioF()));
    heading_ =
        plainLabel(QStringLiteral("Read this before using Morvane"), headingFont, orange, this);
    headingRow->addWidget(icon);
    headingRow->addWidget(heading_);
    headingRow->addStretch();
    layout->addLayout(headingRow);

    terms_ = new QLabel(this);
    terms_->setTextFormat(Qt::RichText);
    terms_->setText(boldRunsMarkup(terms()));
    terms_->setFont(theme::systemFont(bodySize));
    terms_->setWordWrap(true);
    setTextColor(*terms_, theme::secondaryText(colors));
    layout->addWidget(terms_);

    auto* buttons = new QHBoxLayout;
    quit_ = addButton(QStringLiteral("Quit"), std::move(quit));
    accept_ =
        addButton(QStringLiteral("I Understand and Accept"), [&view] { view.acceptDisclaimer(); });
    makeDefault(*accept_);
    buttons->addWidget(quit_);
    buttons->addStretch();
    buttons->addWidget(accept_);
    layout->addLayout(buttons);
    fitToContent();
}

}  // namespace morvane
