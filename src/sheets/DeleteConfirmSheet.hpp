#pragma once

#include <QString>
#include <string>
#include <vector>

#include "sheets/SheetDialog.hpp"
#include "ui/ContentView.hpp"

class QLabel;
class QListView;
class QPushButton;
class QScrollArea;
class QStringListModel;
class QVBoxLayout;

namespace morvane {

class Switch;

// Every removal passes through here: what will be moved, the leftovers found for it with a
// switch each, Cancel and Move to Trash. The window searches the leftovers once when the sheet
// opens; the list of items follows the window's deletable selection while the sheet is open.
class DeleteConfirmSheet final : public SheetDialog {
  public:
    DeleteConfirmSheet(QWidget& window, ContentView& view);

    // "Also found leftover files (M selected):", M counting the switched-on entries.
    [[nodiscard]] static std::string leftoverHeader(const std::vector<Leftover>& leftovers);
    // "N item(s) will be moved to the Trash. ..." with the singular for one.
    [[nodiscard]] static std::string summaryText(std::size_t itemCount);

    [[nodiscard]] QLabel& summary() const { return *summary_; }
    [[nodiscard]] QListView& items() const { return *items_; }
    [[nodiscard]] QLabel& leftoverHeading() const { return *leftoverHeader_; }
    [[nodiscard]] QScrollArea& leftoverBox() const { return *leftoverBox_; }
    [[nodiscard]] QLabel& note() const { return *note_; }
    // The switch of the leftover at `path`; null when none is shown.
    [[nodiscard]] Switch* leftoverSwitch(const std::string& path) const;
    [[nodiscard]] QWidget* leftoverRow(const std::string& path) const;
    [[nodiscard]] QPushButton& cancelButton() const { return *cancel_; }
    [[nodiscard]] QPushButton& moveButton() const { return *move_; }

  private:
    struct Row {
        std::string path;
        QWidget* widget;
        Switch* toggle;
    };

    void showItems();
    void followRemoving();
    void showLeftovers();
    void rebuildLeftoverRows(const std::vector<Leftover>& leftovers);
    [[nodiscard]] QWidget* leftoverRowWidget(const Leftover& leftover);

    ContentView& view_;
    QLabel* summary_;
    QListView* items_;
    QStringListModel* itemPaths_;
    QLabel* leftoverHeader_;
    QScrollArea* leftoverBox_;
    QVBoxLayout* leftoverRows_;
    QLabel* note_;
    QPushButton* cancel_;
    QPushButton* move_;
    std::vector<Row> rows_;
};

}  // namespace morvane
