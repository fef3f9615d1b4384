#include "window/CsvExport.hpp"

#include <QApplication>
#include <QFile>
#include <QFileDialog>

#include "window/AtomicTextSave.hpp"

namespace morvane {

namespace {

// Runs a save dialog proposing `fileName`; the chosen path, or absent when cancelled.
std::optional<std::string> runSaveDialog(QFileDialog& dialog, const std::string& fileName) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(QString::fromStdString(fileName));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return QFile::encodeName(chosen.front()).toStdString();
}

}  // namespace

std::optional<std::string> QtSaveLocationPicker::chooseCsvFile(const std::string& fileName) {
    QFileDialog dialog(parent_ ? parent_ : QApplication::activeWindow());
    dialog.setNameFilter("Comma-separated text (*.csv)");
    dialog.setDefaultSuffix("csv");
    return runSaveDialog(dialog, fileName);
}

std::optional<std::string> QtSaveLocationPicker::chooseBrewfile(const std::string& fileName) {
    QFileDialog dialog(parent_ ? parent_ : QApplication::activeWindow());
    return runSaveDialog(dialog, fileName);
}

std::optional<std::string> exportCsv(SaveLocationPicker& picker,
                                     const std::function<std::string()>& text) {
    const auto destination = picker.chooseCsvFile(proposedCsvName);
    if (!destination) return std::nullopt;
    if (const auto reason = saveTextAtomically(*destination, text()))
        return "The CSV file could not be saved to “" + *destination + "”: " + *reason;
    return std::nullopt;
}

}  // namespace morvane
