#pragma once

#include "platform/FolderPicker.hpp"

class QWidget;

namespace morvane {

// The platform's folder dialog, modal to `parent` (else to the active window): folders only,
// one at a time.
class QtFolderPicker final : public FolderPicker {
  public:
    explicit QtFolderPicker(QWidget* parent = nullptr) : parent_(parent) {}
    [[nodiscard]] std::optional<std::string> chooseFolder() override;

  private:
    QWidget* parent_;
};

}  // namespace morvane
