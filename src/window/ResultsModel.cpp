#include "window/ResultsModel.hpp"

#include "window/ResultsColumns.hpp"

namespace morvane {

namespace {

QString qText(const std::string& text) { return QString::fromStdString(text); }

const CellText* textOf(const RowCells& cells, ResultsColumn column) {
    switch (column) {
        case ResultsColumn::category:
            return &cells.category;
        case ResultsColumn::cpu:
            return &cells.cpu;
        case ResultsColumn::components:
            return &cells.count;
        case ResultsColumn::created:
            return &cells.created;
        case ResultsColumn::vendor:
            return &cells.vendor;
        case ResultsColumn::fix:
            return &cells.fixBadge;
        case ResultsColumn::protection:
            return &cells.protectedMarker;
        case ResultsColumn::item:
            return &cells.item;
        case ResultsColumn::path:
            return &cells.path;
        default:
            return nullptr;
    }
}

}  // namespace

ResultsModel::ResultsModel(const ContentView& view, QObject* parent)
    : QAbstractTableModel(parent),
      view_(view),
      keyMaker_(defaultCollationLocale(), [this](std::unique_ptr<RowKeyBlock> block) {
          // Handed to the main thread; dropped with the model if it has gone by then.
          auto holder = std::make_shared<std::unique_ptr<RowKeyBlock>>(std::move(block));
          QMetaObject::invokeMethod(
              this, [this, holder] { keysMade(std::move(*holder)); }, Qt::QueuedConnection);
      }) {
    refresh();
}

void ResultsModel::refresh(bool groupsChanged) {
    const auto& groups = view_.scanner().groups();
    beginResetModel();
    if (groups.empty()) rows_.clear();
    rows_.show(groups, view_.categoryFilter(), view_.fixFilter(), view_.sortOrder(),
               !groupsChanged && !stale_);
    stale_ = false;
    cells_.clear();
    endResetModel();
    if (auto job = rows_.takeJob()) keyMaker_.make(std::move(*job));
}

void ResultsModel::keysMade(std::unique_ptr<RowKeyBlock> block) {
    rows_.addKeys(std::move(block));
    emit keysArrived();
}

void ResultsModel::cellsChanged() {
    cells_.clear();
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

const BundleGroup* ResultsModel::groupAt(int row) const {
    if (stale_ || row < 0 || row >= rowCount()) return nullptr;
    const auto& groups = view_.scanner().groups();
    const std::size_t position = rows_.rows()[static_cast<std::size_t>(row)];
    return position < groups.size() ? &groups[position] : nullptr;
}

int ResultsModel::rowOf(const std::string& root) const { return stale_ ? -1 : rows_.rowOf(root); }

const RowCells& ResultsModel::cellsAt(int row) const {
    auto found = cells_.find(row);
    if (found == cells_.end()) {
        const BundleGroup* group = groupAt(row);
        RowCells cells = group ? rowCells(*group, view_.scanner().signatures(), view_.updatedIDs(),
                                          view_.copiedPath())
                               : RowCells{};
        found = cells_.emplace(row, std::move(cells)).first;
    }
    return found->second;
}

int ResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.rows().size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(resultsColumns.size());
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= columnCount()) return {};
    const CellText* text = textOf(cellsAt(index.row()), resultsColumns[index.column()].column);
    if (role == Qt::DisplayRole) return text ? qText(text->text) : QString();
    if (role == Qt::ToolTipRole && text && !text->tooltip.empty()) return qText(text->tooltip);
    return {};
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return {};
    return QString::fromUtf8(resultsColumns[section].header);
}

}  // namespace morvane
