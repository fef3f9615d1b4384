#pragma once

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace morvane {

inline constexpr const char* proposedCsvName = "morvane-binaries.csv";

// Asks where the CSV export goes.
class SaveLocationPicker {
  public:
    virtual ~SaveLocationPicker() = default;
    // Runs modally on the main thread, proposing `fileName` and offering only comma-separated text;
    // the chosen file's path, or absent when cancelled.
    [[nodiscard]] virtual std::optional<std::string> chooseCsvFile(const std::string& fileName) = 0;
    // The same for a Brewfile, which has no extension of its own: any file may be chosen.
    [[nodiscard]] virtual std::optional<std::string> chooseBrewfile(
        const std::string& fileName) = 0;
};

// The platform's save dialog, modal to `parent` (else to the active window).
class QtSaveLocationPicker final : public SaveLocationPicker {
  public:
    explicit QtSaveLocationPicker(QWidget* parent = nullptr) : parent_(parent) {}
    [[nodiscard]] std::optional<std::string> chooseCsvFile(const std::string& fileName) override;
    [[nodiscard]] std::optional<std::string> chooseBrewfile(const std::string& fileName) override;

  private:
    QWidget* parent_;
};

// The export: asks for a file, then builds the text (so it reflects the rows at that moment) and
// writes it atomically, replacing what was there. Cancelling writes nothing. A failed write leaves
// any earlier file as it was and gives the message the window shows; absent on success or cancel.
[[nodiscard]] std::optional<std::string> exportCsv(SaveLocationPicker& picker,
                                                   const std::function<std::string()>& text);

}  // namespace morvane
