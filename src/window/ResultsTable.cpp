#include "window/ResultsTable.hpp"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include "view/ContextMenuPlan.hpp"
#include "view/ShowInFileBrowser.hpp"
#include "widgets/Theme.hpp"
#include "window/ResultsColumns.hpp"

namespace morvane {

namespace {

constexpr int itemSection = static_cast<int>(ResultsColumn::item);
constexpr int headerFontSize = 13;

int listPixelSize(int fontDelta) { return std::max(1, theme::baseFontSize + fontDelta); }

}  // namespace

ResultsTable::ResultsTable(ContentView& view, Reveal& reveal, QWidget* parent)
    : QTableView(parent),
      view_(view),
      reveal_(reveal),
      model_(view),
      delegate_(model_,
                [this](CellButton button, const BundleGroup& group) { pressed(button, group); }) {
    setModel(&model_);
    setItemDelegate(&delegate_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setAlternatingRowColors(true);
    setWordWrap(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumSectionSize(1);
    header->setSortIndicatorShown(true);
    // The header keeps the platform's font whatever the list text size is.
    header->setFont(theme::systemFont(headerFontSize));
    for (int section = 0; section < static_cast<int>(resultsColumns.size()); ++section)
        header->setSectionResizeMode(section, QHeaderView::Fixed);
    header->setSectionResizeMode(itemSection, QHeaderView::Interactive);
    // The path takes the rest; fitColumns sizes it, so the table scrolls only when it must.

    connect(header, &QHeaderView::sectionClicked, this, &ResultsTable::headerClicked);
    connect(header, &QHeaderView::sectionResized, this, &ResultsTable::itemResized);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ResultsTable::userSelectionChanged);
    connect(&model_, &ResultsModel::keysArrived, this, [this] { refreshRows(false); });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        const auto menu = contextMenuAt(position);
        if (menu) menu->exec(viewport()->mapToGlobal(position));
    });

    applyTextSize();
    showSortIndicator();
    showSelection();
}

void ResultsTable::viewChanged(ViewField field) {
    switch (field) {
        case ViewField::categoryFilter:
        case ViewField::fixFilter:
        case ViewField::sortOrder:
            refreshRows(false);
            if (field == ViewField::sortOrder) showSortIndicator();
            break;
        case ViewField::selection:
            showSelection();
            break;
        case ViewField::copiedPath:
        case ViewField::updatedIDs:
            model_.cellsChanged();
            break;
        case ViewField::fontDelta:
            applyTextSize();
            break;
        default:
            break;
    }
}

void ResultsTable::scannerChanged(ScannerField field) {
    if (field == ScannerField::groups) {
        model_.groupsPublished();
        refreshLater();
    }
    if (field == ScannerField::signatures) model_.cellsChanged();
}

// Posted behind whatever the event loop already holds, so a burst of publications (a scan's
// batches, a removal) costs one refresh.
void ResultsTable::refreshLater() {
    if (refreshPosted_) return;
    refreshPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            refreshPosted_ = false;
            if (model_.stale()) refreshRows(true);
        },
        Qt::QueuedConnection);
}

void ResultsTable::refreshRows(bool groupsChanged) {
    // A reset forgets the table's own selection; the window's selection is shown again after it.
    showingSelection_ = true;
    model_.refresh(groupsChanged);
    showingSelection_ = false;
    showSelection();
}

void ResultsTable::showSelection() {
    QItemSelection rows;
    const int lastColumn = model_.columnCount() - 1;
    for (const auto& root : view_.selection()) {
        const int row = model_.rowOf(root);
        if (row >= 0) rows.select(model_.index(row, 0), model_.index(row, lastColumn));
    }
    showingSelection_ = true;
    selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    showingSelection_ = false;
}

void ResultsTable::userSelectionChanged() {
    // Rows not yet refreshed after a publication have no group: the window's selection stands.
    if (showingSelection_ || model_.stale()) return;
    std::set<std::string> roots;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (const BundleGroup* group = model_.groupAt(index.row())) roots.insert(group->root);
    view_.setSelection(std::move(roots));
    // The pruning may have taken rows out again; the table shows what the window kept.
    if (view_.selection().size() !=
        static_cast<std::size_t>(selectionModel()->selectedRows().size()))
        showSelection();
}

void ResultsTable::headerClicked(int section) {
    if (section >= 0 && section < static_cast<int>(resultsColumns.size()))
        if (const auto key = resultsColumns[section].sortKey)
            view_.setSortOrder(sortOrderAfterClick(view_.sortOrder(), *key));
    showSortIndicator();
}

void ResultsTable::showSortIndicator() {
    const SortOrder& order = view_.sortOrder();
    int section = -1;
    if (!order.empty())
        for (int i = 0; i < static_cast<int>(resultsColumns.size()); ++i)
            if (resultsColumns[i].sortKey == order.front().column) section = i;
    horizontalHeader()->setSortIndicator(
        section, !order.empty() && order.front().direction == SortDirection::descending
                     ? Qt::DescendingOrder
                     : Qt::AscendingOrder);
}

void ResultsTable::applyTextSize() {
    const int delta = view_.fontDelta();
    setFont(theme::listFont(listPixelSize(delta)));
    delegate_.setFontDelta(delta);
    verticalHeader()->setDefaultSectionSize(delegate_.rowHeight());
    // A width the user dragged stays, within the limits of the new size.
    itemWidth_ = itemDragged_ ? clampedItemWidth(itemWidth_, delta)
                              : morvane::columnWidth(resultsColumns[itemSection].baseWidth, delta);
    fitColumns();
    model_.cellsChanged();
}

void ResultsTable::fitColumns() {
    const ColumnWidths widths =
        fittedColumnWidths(viewport()->width(), view_.fontDelta(), itemWidth_, itemDragged_);
    sizingColumns_ = true;
    for (int section = 0; section < static_cast<int>(widths.size()); ++section) {
        const int width = widths[static_cast<std::size_t>(section)];
        horizontalHeader()->setSectionHidden(section, width == 0);
        if (width > 0) horizontalHeader()->resizeSection(section, width);
    }
    sizingColumns_ = false;
}

bool ResultsTable::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) fitColumns();
    return QTableView::viewportEvent(event);
}

void ResultsTable::itemResized(int section, int, int newSize) {
    if (section != itemSection || sizingColumns_) return;
    itemDragged_ = true;
    itemWidth_ = clampedItemWidth(newSize, view_.fontDelta());
    fitColumns();
}

std::unique_ptr<QMenu> ResultsTable::contextMenuAt(const QPoint& position) {
    const BundleGroup* clicked = model_.groupAt(indexAt(position).row());
    const auto plan =
        contextMenuPlan(view_, clicked ? std::optional<std::string>(clicked->root) : std::nullopt);
    if (!plan) return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    const BundleGroup group = plan->group;
    menu->addAction(inspectItem, this, [this, group] { view_.inspect(group); });
    menu->addAction(revealItem, this, [this, group] { showInFileBrowser(group.root); });
    menu->addAction(copyItem, this, [this, group] { view_.copyPathToClipboard(group.root); });
    menu->addSeparator();
    QAction* removal = menu->addAction(QString::fromStdString(plan->removalLabel), this,
                                       [this, group] { view_.removeOne(group); });
    removal->setEnabled(plan->removalEnabled);
    return menu;
}

void ResultsTable::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
        view_.removeSelected();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ResultsTable::showInFileBrowser(const std::string& root) {
    morvane::showInFileBrowser(reveal_, view_, root);
}

void ResultsTable::pressed(CellButton button, const BundleGroup& group) {
    switch (button) {
        case CellButton::reveal:
            showInFileBrowser(group.root);
            break;
        case CellButton::inspect:
            view_.inspect(group);
            break;
        case CellButton::reinstall:
            view_.reinstall(group);
            break;
        case CellButton::copy:
            view_.copyPath(group.root);
            break;
    }
}

}  // namespace morvane
