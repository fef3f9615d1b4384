#pragma once

#include <QMenu>
#include <QTableView>
#include <memory>

#include "platform/Reveal.hpp"
#include "view/ContentView.hpp"
#include "window/ResultsDelegate.hpp"
#include "window/ResultsModel.hpp"

namespace morvane {

// The results table: the visible rows in ten columns, its selection bound to the window's
// `selection` by root, header clicks that set the sort order, the Delete key and the context menu.
// Publications of the groups are taken in once per turn of the event loop, however many came.
class ResultsTable final : public QTableView {
    Q_OBJECT

  public:
    ResultsTable(ContentView& view, Reveal& reveal, QWidget* parent = nullptr);

    // The window tells the table which field changed.
    void viewChanged(ViewField field);
    void scannerChanged(ScannerField field);

    // The context menu for a right-click at `position` (viewport coordinates); empty when it has
    // no items.
    [[nodiscard]] std::unique_ptr<QMenu> contextMenuAt(const QPoint& position);

    [[nodiscard]] ResultsModel& resultsModel() { return model_; }
    [[nodiscard]] ResultsDelegate& resultsDelegate() { return delegate_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    void refreshRows(bool groupsChanged);
    void refreshLater();
    void showSelection();
    void userSelectionChanged();
    void headerClicked(int section);
    void showSortIndicator();
    void applyTextSize();
    // Sizes the columns to the table's width, narrowing or hiding some when it is too narrow.
    void fitColumns();
    void itemResized(int section, int oldSize, int newSize);
    void pressed(CellButton button, const BundleGroup& group);
    void showInFileBrowser(const std::string& root);

    ContentView& view_;
    Reveal& reveal_;
    ResultsModel model_;
    ResultsDelegate delegate_;
    bool showingSelection_ = false;  // the program, not the user, is selecting
    bool sizingColumns_ = false;
    bool itemDragged_ = false;
    int itemWidth_ = 0;  // the item column's chosen width: its ideal, or as the user dragged it
    bool refreshPosted_ = false;
};

}  // namespace morvane
