#pragma once

#include <QString>
#include <string_view>

#include "sheets/SheetDialog.hpp"
#include "view/ContentView.hpp"

class QLabel;
class QPushButton;

namespace morvane {

// The application's icon, name and version, and a warning for inexperienced users.
class AboutSheet final : public SheetDialog {
  public:
    AboutSheet(QWidget& window, ContentView& view);

    // "Version " and the build's version, or 1.0 when the build has none.
    [[nodiscard]] static QString versionText(std::string_view version);

    [[nodiscard]] QLabel& icon() const { return *icon_; }
    [[nodiscard]] QLabel& version() const { return *version_; }
    [[nodiscard]] QPushButton& okButton() const { return *ok_; }

  private:
    QLabel* icon_;
    QLabel* version_;
    QPushButton* ok_;
};

}  // namespace morvane
