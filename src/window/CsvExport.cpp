#include "window/CsvExport.hpp"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QSaveFile>

namespace morvane {

namespace {

QString localPath(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string failureMessage(const std::string& path, const QString& reason) {
    return "The CSV file could not be saved to “" + path + "”: " + reason.toStdString();
}

}  // namespace

std::optional<std::string> QtSaveLocationPicker::chooseCsvFile(const std::string& fileName) {
    QFileDialog dialog(parent_ ? parent_ : QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter("Comma-separated text (*.csv)");
    dialog.setDefaultSuffix("csv");
    dialog.selectFile(QString::fromStdString(fileName));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return QFile::encodeName(chosen.front()).toStdString();
}

std::optional<std::string> exportCsv(SaveLocationPicker& picker,
                                     const std::function<std::string()>& text) {
    const auto destination = picker.chooseCsvFile(proposedCsvName);
    if (!destination) return std::nullopt;
    const std::string content = text();
    QSaveFile file(localPath(*destination));
    if (!file.open(QIODevice::WriteOnly)) return failureMessage(*destination, file.errorString());
    if (file.write(content.data(), static_cast<qint64>(content.size())) !=
        static_cast<qint64>(content.size())) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failureMessage(*destination, reason);
    }
    if (!file.commit()) return failureMessage(*destination, file.errorString());
    return std::nullopt;
}

}  // namespace morvane
