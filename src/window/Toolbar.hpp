#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "view/ContentView.hpp"
#include "view/ToolbarState.hpp"
#include "window/ElidingComboBox.hpp"

namespace morvane {

// The row of controls across the top of the window. Every label and enablement comes from
// toolbarState; the controls only forward what the user does. When the row is too narrow for its
// controls it folds, as native toolbars do, in this order: the buttons, from the right, show only
// their icons (their labels move into their tooltips), the pop-up menus narrow and shorten their
// choice with "…", Scan or Stop shows its icon alone too, and then the controls from the right
// end move one by one into an overflow menu. No label is ever cut.
class Toolbar final : public QWidget {
    Q_OBJECT

  public:
    Toolbar(ContentView& view, std::function<void()> exportCsv, QWidget* parent = nullptr);

    // Redraws every control from the window's state.
    void refresh();

    QPushButton& scanButton() { return scan_; }
    QPushButton& stopButton() { return stop_; }
    QComboBox& scopeMenu() { return scope_; }
    QPushButton& folderButton() { return folder_; }
    QToolButton& clearFolderButton() { return clearFolder_; }
    QCheckBox& intelOnlyBox() { return intelOnly_; }
    QComboBox& categoryMenu() { return category_; }
    QComboBox& fixMenu() { return fix_; }
    QLabel& sizeCaption() { return sizeCaption_; }
    QComboBox& sizeMenu() { return size_; }
    QPushButton& removalButton() { return removal_; }
    QPushButton& exportButton() { return export_; }
    // The "»" button whose menu holds the controls that did not fit; hidden while all fit.
    QToolButton& overflowButton() { return overflow_; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void paintIcons();
    // Folds the row as far as its width asks, and no further.
    void fitToWidth();
    void showLabels(const ToolbarState& state, std::size_t iconsOnly);
    void narrowMenus(bool narrow);
    [[nodiscard]] bool fits();
    [[nodiscard]] std::vector<std::vector<QWidget*>> overflowOrder();
    // The overflow menu, built from the controls hidden in it as they are now.
    void fillOverflowMenu();

    ContentView& view_;
    QPushButton scan_;
    QPushButton stop_;
    ElidingComboBox scope_;
    QPushButton folder_;
    QToolButton clearFolder_;
    QCheckBox intelOnly_;
    ElidingComboBox category_;
    ElidingComboBox fix_;
    QLabel sizeCaption_;
    ElidingComboBox size_;
    QPushButton removal_;
    QPushButton export_;
    QToolButton overflow_;
    QMenu overflowMenu_;
    std::size_t overflowed_ = 0;  // how many groups of overflowOrder are in the overflow menu
};

}  // namespace morvane
