#include "sheets/ReinstallSheet.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include "homebrew/OldKeg.hpp"
#include "model/Classification.hpp"
#include "sheets/Labels.hpp"
#include "widgets/ElidedLabel.hpp"
#include "widgets/Spinner.hpp"
#include "widgets/Symbols.hpp"
#include "widgets/Theme.hpp"

namespace morvane {

namespace {

constexpr int sheetWidth = 560;
constexpr int margin = 20;
constexpr int spacing = 12;
constexpr int title3Size = 15;
constexpr int bodySize = 13;
constexpr int calloutSize = 12;
constexpr int captionSize = 10;
constexpr int codeSize = 11;
constexpr int commandPadding = 8;
constexpr int logHeight = 200;
constexpr double commandFillOpacity = 0.06;
constexpr double logFillOpacity = 0.05;

constexpr const char* commandPrefix = "arch -arm64 /opt/homebrew/bin/brew reinstall ";

}  // namespace

std::optional<std::string> ReinstallSheet::offeredKeg(const std::string& root) {
    auto keg = oldKegPath(root);
    if (keg && !isOldIntelKeg(*keg)) return std::nullopt;
    return keg;
}

ReinstallSheet::ReinstallSheet(QWidget& window, ContentView& view)
    : SheetDialog(window, sheetWidth, [&view] { view.closeReinstallSheet(); }),
      view_(view),
      group_(view.updateTarget().value_or(BundleGroup{})),
      keg_(offeredKeg(group_.root)) {
    setWindowTitle(QStringLiteral("Reinstall as Apple Silicon"));
    const QPalette colors = palette();
    const QColor secondary = theme::secondaryText(colors);
    const QString formula = QString::fromStdString(formulaName(group_.root).value_or(""));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);

    layout->addWidget(plainLabel(QStringLiteral("Reinstall as Apple Silicon"),
                                 theme::systemFont(title3Size, QFont::Bold),
                                 theme::primaryText(colors), this));
    layout->addWidget(
        plainLabel(QStringLiteral("Homebrew will fetch and install the native arm64 build of:"),
                   theme::systemFont(bodySize), secondary, this));
    formula_ = plainLabel(formula, theme::monospacedFont(bodySize, QFont::Bold),
                          theme::primaryText(colors), this);
    layout->addWidget(formula_);
    layout->addWidget(
        plainLabel(QStringLiteral("Command"), theme::systemFont(captionSize), secondary, this));

    command_ = plainLabel(QString::fromLatin1(commandPrefix) + formula,
                          theme::monospacedFont(codeSize), theme::primaryText(colors), this);
    command_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    command_->setMargin(commandPadding);
    command_->setAutoFillBackground(true);
    QPalette commandFill = command_->palette();
    commandFill.setColor(QPalette::Window, theme::primaryFill(colors, commandFillOpacity));
    command_->setPalette(commandFill);
    command_->setWordWrap(true);
    layout->addWidget(command_);

    log_ = new QPlainTextEdit(this);
    log_->setReadOnly(true);
    log_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    log_->setFont(theme::monospacedFont(codeSize));
    log_->setFixedHeight(logHeight);
    log_->setFrameShape(QFrame::NoFrame);
    log_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    log_->setUndoRedoEnabled(false);
    QPalette logFill = log_->palette();
    logFill.setColor(QPalette::Base, theme::primaryFill(colors, logFillOpacity));
    log_->setPalette(logFill);
    layout->addWidget(log_);

    auto* caption =
        plainLabel(QStringLiteral("Reinstalls into /opt/homebrew. The old Intel copy in "
                                  "/usr/local stays until removed. Use the button below "
                                  "after a successful install."),
                   theme::systemFont(captionSize), secondary, this);
    caption->setWordWrap(true);
    layout->addWidget(caption);

    removal_ = new QWidget(this);
    auto* removalLayout = new QVBoxLayout(removal_);
    removalLayout->setContentsMargins(0, 0, 0, 0);
    removalLayout->setSpacing(spacing);
    auto* divider = new QFrame(removal_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    removalLayout->addWidget(divider);
    removalLayout->addWidget(plainLabel(
        QStringLiteral("arm64 installed \u2713  Reclaim space by removing the old Intel build:"),
        theme::systemFont(calloutSize), theme::systemColor(theme::SystemColor::green, colors),
        removal_));
    if (keg_) {
        kegLabel_ = new ElidedLabel(removal_);
        kegLabel_->setText(QString::fromStdString(*keg_));
        kegLabel_->setFont(theme::monospacedFont(codeSize));
        kegLabel_->setTextColor(secondary);
        kegLabel_->setToolTip(kegLabel_->text());
        removalLayout->addWidget(kegLabel_);
    }
    trash_ = addButton(QStringLiteral("Move old Intel copy to Trash"),
                       [&view] { view.trashOldBuild(); });
    trash_->setParent(removal_);
    trash_->setIcon(symbolIcon("trash", theme::systemColor(theme::SystemColor::red, colors)));
    makeDestructive(*trash_);
    removalLayout->addWidget(trash_, 0, Qt::AlignLeft);
    layout->addWidget(removal_);

    auto* buttons = new QHBoxLayout;
    spinner_ = new Spinner(this);
    running_ =
        plainLabel(QStringLiteral("Running\u2026"), theme::systemFont(bodySize), secondary, this);
    close_ = addButton(QStringLiteral("Close"), [&view] { view.closeReinstallSheet(); });
    run_ = addButton(QStringLiteral("Run"), [&view] { view.runReinstall(); });
    makeDefault(*run_);
    buttons->addWidget(spinner_);
    buttons->addWidget(running_);
    buttons->addStretch();
    buttons->addWidget(close_);
    buttons->addWidget(run_);
    layout->addLayout(buttons);

    keep(observe(view, [this](ViewField field) {
        if (field == ViewField::updateLog) showLog();
        if (field == ViewField::updating) showRunning();
        if (field == ViewField::updatedIDs) showRemoval();
    }));
    showLog();
    showRunning();
    showRemoval();
}

void ReinstallSheet::showLog() {
    const std::string& log = view_.updateLog();
    const bool appended =
        log.size() >= shownLog_.size() && log.compare(0, shownLog_.size(), shownLog_) == 0;
    if (!appended) {
        log_->clear();
        shownLog_.clear();
    }
    if (log.size() > shownLog_.size()) {
        // Inserted through a cursor of its own: the view neither scrolls nor loses a selection.
        QTextCursor end(log_->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QString::fromUtf8(log.data() + shownLog_.size(),
                                         static_cast<qsizetype>(log.size() - shownLog_.size())));
        shownLog_.append(log, shownLog_.size());
    }
    if (log_->isHidden() != log.empty()) {
        log_->setHidden(log.empty());
        fitToContent();
    }
}

void ReinstallSheet::showRunning() {
    const bool updating = view_.updating();
    spinner_->setVisible(updating);
    running_->setVisible(updating);
    run_->setEnabled(!updating);
}

void ReinstallSheet::showRemoval() {
    removal_->setVisible(keg_ && view_.updatedIDs().contains(group_.root));
    fitToContent();
}

}  // namespace morvane
