#pragma once

#include "sheets/SheetDialog.hpp"
#include "view/ContentView.hpp"

class QPushButton;
class QScrollArea;

namespace morvane {

// What the architectures mean, why old code is still around, the Fix column, what cannot be
// removed and a word on vendors; fixed texts in a scrolling area.
class HelpSheet final : public SheetDialog {
  public:
    enum class Kind { heading, body };
    struct Paragraph {
        Kind kind;
        const char* text;  // bodies are rich: "**" pairs mark bold runs
    };

    HelpSheet(QWidget& window, ContentView& view);

    [[nodiscard]] QScrollArea& content() const { return *content_; }
    [[nodiscard]] QPushButton& closeButton() const { return *close_; }

  private:
    QScrollArea* content_;
    QPushButton* close_;
};

// The help's paragraphs in their order.
extern const HelpSheet::Paragraph helpParagraphs[19];

}  // namespace morvane
