#include "sheets/DeleteConfirmSheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStringListModel>
#include <QVBoxLayout>
#include <algorithm>

#include "sheets/Labels.hpp"
#include "sheets/Switch.hpp"
#include "window/ElidedLabel.hpp"
#include "window/Theme.hpp"

namespace morvane {

namespace {

constexpr int sheetWidth = 680;
constexpr int margin = 24;
constexpr int spacing = 14;
constexpr int titleSize = 23;
constexpr int summarySize = 16;
constexpr int pathSize = 15;
constexpr int headerSize = 17;
constexpr int badgeSize = 12;
constexpr int noteSize = 13;
constexpr int itemsHeight = 170;
constexpr int leftoversHeight = 150;
constexpr int boxRowSpacing = 4;
constexpr int badgeSpacing = 6;
constexpr double boxFillOpacity = 0.04;

const QString noteText = QStringLiteral(
    "Bundle-ID matches are reliable. \u201Cname match\u201D items are matched by app name and may "
    "be shared by other software, so they are off by default. Review before removing.");

void fill(QWidget& box) {
    QPalette palette = box.palette();
    palette.setColor(QPalette::Base, theme::primaryFill(palette, boxFillOpacity));
    box.setPalette(palette);
}

std::vector<std::string> pathsOf(const std::vector<Leftover>& leftovers) {
    std::vector<std::string> paths;
    for (const auto& leftover : leftovers) paths.push_back(leftover.path);
    return paths;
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

    leftoverBox_ = new QScrollArea(this);
    leftoverBox_->setWidgetResizable(true);
    leftoverBox_->setFrameShape(QFrame::NoFrame);
    leftoverBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    leftoverBox_->setFixedHeight(leftoversHeight);
    leftoverBox_->viewport()->setBackgroundRole(QPalette::Base);
    leftoverBox_->viewport()->setAutoFillBackground(true);
    fill(*leftoverBox_);
    auto* rowsHolder = new QWidget;
    rowsHolder->setAutoFillBackground(false);
    leftoverRows_ = new QVBoxLayout(rowsHolder);
    leftoverRows_->setContentsMargins(boxRowSpacing, boxRowSpacing, boxRowSpacing, boxRowSpacing);
    leftoverRows_->setSpacing(boxRowSpacing);
    leftoverRows_->addStretch();
    leftoverBox_->setWidget(rowsHolder);
    layout->addWidget(leftoverBox_);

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
        if (field == ViewField::removing) followRemoving();
    }));
    keep(observe(view.scanner(), [this](ScannerField field) {
        if (field == ScannerField::groups || field == ScannerField::signatures) showItems();
    }));
    showItems();
    showLeftovers();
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

Switch* DeleteConfirmSheet::leftoverSwitch(const std::string& path) const {
    for (const auto& row : rows_)
        if (row.path == path) return row.toggle;
    return nullptr;
}

QWidget* DeleteConfirmSheet::leftoverRow(const std::string& path) const {
    for (const auto& row : rows_)
        if (row.path == path) return row.widget;
    return nullptr;
}

// The moves run in the background; until they end nothing here can be pressed or switched.
void DeleteConfirmSheet::followRemoving() {
    const bool idle = !view_.removing();
    cancel_->setEnabled(idle);
    move_->setEnabled(idle);
    leftoverBox_->setEnabled(idle);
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
    std::vector<std::string> shown;
    for (const auto& row : rows_) shown.push_back(row.path);
    if (pathsOf(leftovers) != shown) rebuildLeftoverRows(leftovers);
    for (std::size_t i = 0; i < leftovers.size(); ++i) {
        const QSignalBlocker quiet(rows_[i].toggle);
        rows_[i].toggle->setChecked(leftovers[i].on);
    }
    leftoverHeader_->setText(QString::fromStdString(leftoverHeader(leftovers)));
    const bool any = !leftovers.empty();
    leftoverHeader_->setVisible(any);
    leftoverBox_->setVisible(any);
    note_->setVisible(any);
    fitToContent();
}

void DeleteConfirmSheet::rebuildLeftoverRows(const std::vector<Leftover>& leftovers) {
    for (auto& row : rows_) delete row.widget;
    rows_.clear();
    for (const auto& leftover : leftovers) {
        QWidget* row = leftoverRowWidget(leftover);
        // Before the closing stretch, so the rows stay at the top of the box.
        leftoverRows_->insertWidget(leftoverRows_->count() - 1, row);
        rows_.push_back({leftover.path, row, row->findChild<Switch*>()});
    }
}

QWidget* DeleteConfirmSheet::leftoverRowWidget(const Leftover& leftover) {
    auto* row = new QWidget;
    const QPalette colors = palette();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(badgeSpacing);

    auto* toggle = new Switch(row);
    toggle->setChecked(leftover.on);
    connect(toggle, &Switch::toggled, this,
            [this, path = leftover.path](bool on) { view_.setLeftoverOn(path, on); });
    layout->addWidget(toggle);
    auto* path = new ElidedLabel(row);
    path->setText(QString::fromStdString(leftover.path));
    path->setFont(theme::listFont(pathSize));
    path->setTextColor(theme::primaryText(colors));
    path->setToolTip(path->text());
    layout->addWidget(path);
    if (leftover.fuzzy)
        layout->addWidget(plainLabel(QStringLiteral("name match"), theme::listFont(badgeSize),
                                     theme::systemColor(theme::SystemColor::orange, colors), row));
    if (leftover.system)
        layout->addWidget(plainLabel(QStringLiteral("admin"), theme::listFont(badgeSize),
                                     theme::systemColor(theme::SystemColor::red, colors), row));
    return row;
}

}  // namespace morvane
