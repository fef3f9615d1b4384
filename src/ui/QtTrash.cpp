#include "ui/QtTrash.hpp"

#include <sys/stat.h>

#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/FreedesktopTrash.hpp"

namespace morvane {

namespace {

constexpr std::string_view noTrashFolder = "There is no folder for the Trash.";
constexpr std::string_view unexplainedFailure = "The item could not be moved to the Trash.";

// Qt makes the home Trash only when the data folder already exists, and when it cannot make it
// moves the item into the current folder instead and reports success. So the data folder and
// the Trash in it are made here first (the freedesktop.org rules ask for that), and a Trash that
// cannot be made is reported before anything moves.
std::optional<std::string> prepareHomeTrash() {
#ifdef Q_OS_MACOS
    return std::nullopt;  // the system keeps the Trash
#else
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty()) return std::string(noTrashFolder);
    const std::filesystem::path trash = std::filesystem::path(dataHome.toStdString()) / "Trash";
    std::error_code error;
    std::filesystem::create_directories(trash.parent_path(), error);
    if (error) return error.message();
    if (::mkdir(trash.c_str(), S_IRWXU) == 0) return std::nullopt;
    const int failure = errno;
    if (failure != EEXIST) return std::generic_category().message(failure);
    if (std::filesystem::is_directory(trash, error)) return std::nullopt;
    // Something that is no folder is in the Trash's place.
    return std::generic_category().message(ENOTDIR);
#endif
}

// Qt names files by text: bytes that are no valid text decode to a replacement character, and
// the file of that decoded name, an unrelated neighbour, would be the one moved.
bool survivesQtNames(const QByteArray& bytes) {
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

std::optional<std::string> moveByBytes(const std::string& path) {
#ifdef Q_OS_MACOS
    (void)path;
    return "The item's name cannot be handed to the Trash: it is not valid text.";
#else
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty()) return std::string(noTrashFolder);
    return FreedesktopTrash(QFile::encodeName(dataHome).toStdString()).moveToTrash(path);
#endif
}

}  // namespace

std::optional<std::string> QtTrash::moveToTrash(const std::string& path) {
    const QByteArray bytes = QByteArray::fromStdString(path);
    if (!survivesQtNames(bytes)) return moveByBytes(path);
    if (auto failure = prepareHomeTrash()) return failure;
    QFile file(QFile::decodeName(bytes));
    if (file.moveToTrash()) return std::nullopt;
    if (file.error() == QFileDevice::NoError) return std::string(unexplainedFailure);
    return file.errorString().toStdString();
}

}  // namespace morvane
