#pragma once

#include <QAction>
#include <QObject>

#include "view/ContentView.hpp"

class QMenu;
class QWidget;

namespace morvane {

// The Edit menu's items of one window: Delete, Copy Path and Select All. Their keys belong to the
// table (Delete acts only while it has the focus, as the key always did); the menu reaches them
// from anywhere. Enablement comes from editMenuState.
class EditActions final : public QObject {
    Q_OBJECT

  public:
    // `table` is the widget whose focus gives the items their keys.
    EditActions(ContentView& view, QWidget& table, QObject* parent = nullptr);

    // Adds the items to the menu, which refreshes them each time it opens.
    void fill(QMenu& menu);
    // Enables each item as the window's state has it now.
    void refresh();

    [[nodiscard]] QAction& deleteAction() { return delete_; }
    [[nodiscard]] QAction& copyPathAction() { return copyPath_; }
    [[nodiscard]] QAction& selectAllAction() { return selectAll_; }

  private:
    ContentView& view_;
    QAction delete_;
    QAction copyPath_;
    QAction selectAll_;
};

}  // namespace morvane
