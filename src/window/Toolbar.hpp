#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>

#include "ui/ContentView.hpp"

namespace morvane {

// The row of controls across the top of the window. Every label and enablement comes from
// toolbarState; the controls only forward what the user does.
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

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void paintIcons();

    ContentView& view_;
    QPushButton scan_;
    QPushButton stop_;
    QComboBox scope_;
    QPushButton folder_;
    QToolButton clearFolder_;
    QCheckBox intelOnly_;
    QComboBox category_;
    QComboBox fix_;
    QLabel sizeCaption_;
    QComboBox size_;
    QPushButton removal_;
    QPushButton export_;
};

}  // namespace morvane
