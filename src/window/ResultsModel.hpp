#pragma once

#include <QAbstractTableModel>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

#include "view/ContentView.hpp"
#include "view/KeyMaker.hpp"
#include "view/RowCells.hpp"
#include "view/RowKeys.hpp"

namespace morvane {

// The visible rows of a window as a Qt table: a thin adapter that keeps positions into the
// Scanner's groups and reads the rows from there. groupsPublished() as soon as the groups change,
// refresh() after the groups, the filters or the sort order changed; cellsChanged() after the
// signatures, the updated rows or the copied row. The sort keys of many new rows are made on a
// worker; until they are back the table shows the other rows (see RowKeys) and keysArrived() is
// emitted when a refresh would show more.
class ResultsModel final : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit ResultsModel(const ContentView& view, QObject* parent = nullptr);

    // The Scanner published new groups: the positions kept point nowhere until the next
    // refresh(), so no row has a group meanwhile.
    void groupsPublished() { stale_ = true; }
    // `groupsChanged`: false when only the filters or the sort order changed.
    void refresh(bool groupsChanged = true);
    void cellsChanged();
    // The groups were published since the last refresh().
    [[nodiscard]] bool stale() const { return stale_; }
    // Rows of the groups wait for their sort keys and are not shown yet.
    [[nodiscard]] bool waitingForKeys() const { return rows_.waiting(); }

    // The row's group; null outside the rows.
    [[nodiscard]] const BundleGroup* groupAt(int row) const;
    // The row showing `root`, or -1.
    [[nodiscard]] int rowOf(const std::string& root) const;
    // What the row's cells show.
    [[nodiscard]] const RowCells& cellsAt(int row) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

  signals:
    // Sort keys made on the worker are in: a refresh shows their rows.
    void keysArrived();

  private:
    void keysMade(std::unique_ptr<RowKeyBlock> block);

    const ContentView& view_;
    RowKeys rows_;  // the visible rows, as positions in the Scanner's groups
    mutable std::unordered_map<int, RowCells> cells_;  // of the rows drawn since the last change
    bool stale_ = false;
    KeyMaker keyMaker_;  // after rows_: its job points into rows_, so it goes first
};

}  // namespace morvane
