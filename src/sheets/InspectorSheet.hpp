#pragma once

#include "model/BundleGroup.hpp"
#include "platform/Reveal.hpp"
#include "sheets/SheetDialog.hpp"
#include "view/ContentView.hpp"

class QLabel;
class QPushButton;

namespace morvane {

class InspectorList;

// Every Mach-O file the scan recorded in one group's bundle, with its architectures; the
// legacy-only ones in red. Shows the group as it was when the window asked to inspect it, and
// lists its files afresh from the Scanner's hits whenever they are published.
class InspectorSheet final : public SheetDialog {
  public:
    InspectorSheet(QWidget& window, ContentView& view, Reveal& reveal);

    [[nodiscard]] const BundleGroup& group() const { return group_; }
    [[nodiscard]] QLabel& title() const { return *title_; }
    [[nodiscard]] QLabel& summary() const { return *summary_; }
    [[nodiscard]] InspectorList& list() const { return *list_; }
    [[nodiscard]] QPushButton& revealButton() const { return *reveal_; }
    [[nodiscard]] QPushButton& closeButton() const { return *close_; }

  private:
    void showFiles();

    ContentView& view_;
    BundleGroup group_;
    QLabel* title_;
    QLabel* summary_;
    InspectorList* list_;
    QPushButton* reveal_;
    QPushButton* close_;
};

}  // namespace morvane
