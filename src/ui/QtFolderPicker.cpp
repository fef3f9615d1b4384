#include "ui/QtFolderPicker.hpp"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

namespace morvane {

std::optional<std::string> QtFolderPicker::chooseFolder() {
    QFileDialog dialog(parent_ ? parent_ : QApplication::activeWindow());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return QFile::encodeName(chosen.front()).toStdString();
}

}  // namespace morvane
