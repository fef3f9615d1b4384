#include "window/EditActions.hpp"

#include <QMenu>
#include <QWidget>

#include "view/EditMenuState.hpp"

namespace morvane {

EditActions::EditActions(ContentView& view, QWidget& table, QObject* parent)
    : QObject(parent),
      view_(view),
      delete_(deleteItem),
      copyPath_(copyPathItem),
      selectAll_(selectAllItem) {
    delete_.setShortcut(QKeySequence::Delete);
    copyPath_.setShortcut(QKeySequence::Copy);
    selectAll_.setShortcut(QKeySequence::SelectAll);
    for (QAction* action : {&delete_, &copyPath_, &selectAll_}) {
        action->setShortcutContext(Qt::WidgetShortcut);
        table.addAction(action);
    }
    connect(&delete_, &QAction::triggered, this, [this] { view_.removeSelected(); });
    connect(&copyPath_, &QAction::triggered, this,
            [this] { view_.copyPathToClipboard(selectedPathsText(view_)); });
    connect(&selectAll_, &QAction::triggered, this,
            [this] { view_.setSelection(shownRoots(view_)); });
    refresh();
}

void EditActions::fill(QMenu& menu) {
    menu.addAction(&delete_);
    menu.addSeparator();
    menu.addAction(&copyPath_);
    menu.addAction(&selectAll_);
    connect(&menu, &QMenu::aboutToShow, this, &EditActions::refresh);
}

void EditActions::refresh() {
    const EditMenuState state = editMenuState(view_);
    delete_.setEnabled(state.deleteEnabled);
    copyPath_.setEnabled(state.copyPathEnabled);
    selectAll_.setEnabled(state.selectAllEnabled);
}

}  // namespace morvane
