#include "sheets/DeleteConfirmSheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>
#include <algorithm>

#include "sheets/Labels.hpp"
#include "sheets/LeftoverList.hpp"
#include "widgets/Theme.hpp"

namespace morvane {

namespace {

constexpr int sheetWidth = 680;
constexpr int margin = 24;
constexpr int spacing = 14;
constexpr int titleSize = 23;
constexpr int summarySize = 16;
constexpr int pathSize = 15;
constexpr int headerSize = 17;
constexpr int noteSize = 13;
constexpr int itemsHeight = 170;
constexpr int leftoversHeight = 150;
constexpr int boxRowSpacing = 4;
constexpr double boxFillOpacity = 0.04;

const QString noteText = QStringLiteral(
    "Bundle-ID matches are reliable. \u201Cname match\u201D items are matched by app name and may "
    "be shared by other software, so they are off by default. Review before removing.");

void fill(QWidget& box) {
    QPalette palette = box.palette();
    palette.setColor(QPalette::Base, theme::primaryFill(palette, boxFillOpacity));
    box.setPalette(palette);
}

}  // namespace

DeleteConfirmSheet::DeleteConfirmSheet(QWidget& window, ContentView& view)
    : SheetDialog(window, sheetWidth, [&view] { view.cancelDeleteConfirm(); }), view_(view) {
    setWindowTitle(QStringLiteral("Move to Trash"));
    const QPalette colors = palette();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);

    layout->addWidget(plainLabel(QStringLiteral("Are you sure you want to delete these files?"),
                                 theme::listFont(titleSize), theme::primaryText(colors), this));
    summary_ = plainLabel({}, theme::listFont(summarySize), theme::secondaryText(colors), this);
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    // A list over a model rather than a label per item: a selection can hold thousands of rows.
    items_ = new QListView(this);
    itemPaths_ = new QStringListModel(items_);
    items_->setModel(itemPaths_);
    items_->setFont(theme::listFont(pathSize));
    items_->setTextElideMode(Qt::ElideMiddle);
    items_->setWordWrap(false);
    items_->setUniformItemSizes(true);
    items_->setSpacing(boxRowSpacing / 2);
    items_->setSelectionMode(QAbstractItemView::NoSelection);
    items_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    items_->setFocusPolicy(Qt::NoFocus);
    items_->setFrameShape(QFrame::NoFrame);
    items_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    items_->setFixedHeight(itemsHeight);
    fill(*items_);
    layout->addWidget(items_);

    leftoverHeader_ = plainLabel({}, theme::listFont(headerSize), theme::primaryText(colors), this);
    layout->addWidget(leftoverHeader_);

    // Drawn rows over a model, as for the items: a hundred applications leave hundreds of them.
    leftoverList_ = new LeftoverList(
        [&view](const std::string& path, bool on) { view.setLeftoverOn(path, on); }, this);
    leftoverList_->setFixedHeight(leftoversHeight);
    fill(*leftoverList_);
    layout->addWidget(leftoverList_);

    note_ = plainLabel(noteText, theme::listFont(noteSize), theme::secondaryText(colors), this);
    note_->setWordWrap(true);
    layout->addWidget(note_);

    auto* buttons = new QHBoxLayout;
    cancel_ = addButton(QStringLiteral("Cancel"), [&view] { view.cancelDeleteConfirm(); });
    move_ = addButton(QStringLiteral("Move to Trash"), [&view] { view.confirmRemoval(); });
    makeLarge(*cancel_);
    makeLarge(*move_);
    makeDestructive(*move_);
    makeDefault(*move_);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(move_);
    layout->addLayout(buttons);

    keep(observe(view, [this](ViewField field) {
        if (field == ViewField::selection) showItems();
        if (field == ViewField::leftovers) showLeftovers();
        if (field == ViewField::removing || field == ViewField::searchingLeftovers) followState();
    }));
    keep(observe(view.scanner(), [this](ScannerField field) {
        if (field == ScannerField::groups || field == ScannerField::signatures) showItems();
    }));
    showItems();
    showLeftovers();
    followState();
}

std::string DeleteConfirmSheet::leftoverHeader(const std::vector<Leftover>& leftovers) {
    const auto on = std::count_if(leftovers.begin(), leftovers.end(),
                                  [](const Leftover& leftover) { return leftover.on; });
    return "Also found leftover files (" + std::to_string(on) + " selected):";
}

std::string DeleteConfirmSheet::summaryText(std::size_t itemCount) {
    return std::to_string(itemCount) + " item" + (itemCount == 1 ? "" : "s") +
           " will be moved to the Trash. You can restore them from the Trash until you empty it.";
}

// The moves run in the background; until they end nothing here can be pressed or switched.
// Move to Trash also waits for the leftovers still being searched.
void DeleteConfirmSheet::followState() {
    const bool idle = !view_.removing();
    cancel_->setEnabled(idle);
    move_->setEnabled(idle && !view_.searchingLeftovers());
    leftoverList_->setEnabled(idle);
}

void DeleteConfirmSheet::showItems() {
    const auto groups = view_.deletableSelection();
    QStringList roots;
    roots.reserve(static_cast<qsizetype>(groups.size()));
    for (const auto& group : groups) roots.push_back(QString::fromStdString(group.root));
    if (roots != itemPaths_->stringList()) itemPaths_->setStringList(roots);
    summary_->setText(QString::fromStdString(summaryText(groups.size())));
}

void DeleteConfirmSheet::showLeftovers() {
    const auto leftovers = view_.leftovers();
    leftoverList_->setLeftovers(leftovers);
    leftoverHeader_->setText(QString::fromStdString(leftoverHeader(leftovers)));
    const bool any = !leftovers.empty();
    leftoverHeader_->setVisible(any);
    leftoverList_->setVisible(any);
    note_->setVisible(any);
    fitToContent();
}

}  // namespace morvane
