#pragma once

#include <QString>
#include <string>
#include <vector>

#include "sheets/SheetDialog.hpp"
#include "view/ContentView.hpp"

class QLabel;
class QListView;
class QPushButton;
class QStringListModel;

namespace morvane {

class LeftoverList;

// Every removal passes through here: what will be moved, the leftovers found for it with a
// switch each, Cancel and Move to Trash. The window searches the leftovers once when the sheet
// opens, and Move to Trash waits for them; the list of items follows the window's deletable
// selection while the sheet is open.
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
    [[nodiscard]] LeftoverList& leftoverList() const { return *leftoverList_; }
    [[nodiscard]] QLabel& note() const { return *note_; }
    [[nodiscard]] QPushButton& cancelButton() const { return *cancel_; }
    [[nodiscard]] QPushButton& moveButton() const { return *move_; }

  private:
    void showItems();
    void followState();
    void showLeftovers();

    ContentView& view_;
    QLabel* summary_;
    QListView* items_;
    QStringListModel* itemPaths_;
    QLabel* leftoverHeader_;
    LeftoverList* leftoverList_;
    QLabel* note_;
    QPushButton* cancel_;
    QPushButton* move_;
};

}  // namespace morvane
