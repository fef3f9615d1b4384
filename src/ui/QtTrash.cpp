#include "ui/QtTrash.hpp"

#include <sys/stat.h>

#include <QFile>
#include <QStandardPaths>
#include <QString>

#include "platform/FreedesktopTrash.hpp"
#include "platform/WholeFile.hpp"

namespace morvane {

namespace {

constexpr std::string_view noTrashFolder = "There is no folder for the Trash.";
constexpr std::string_view unexplainedFailure = "The item could not be moved to the Trash.";
constexpr std::string_view deletionDateKey = "\nDeletionDate=";

// Qt names files by text: bytes that are no valid text decode to a replacement character, and
// the file of that decoded name, an unrelated neighbour, would be the one moved.
bool survivesQtNames(const QByteArray& bytes) {
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

std::optional<std::string> moveWithQt(const std::string& path, QString& trashedAt) {
    QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (file.moveToTrash()) {
        trashedAt = file.fileName();
        return std::nullopt;
    }
    if (file.error() == QFileDevice::NoError) return std::string(unexplainedFailure);
    return file.errorString().toStdString();
}

#ifndef Q_OS_MACOS
bool onSameVolume(const std::string& path, const std::string& folder) {
    struct stat item {};
    struct stat trash {};
    return ::lstat(path.c_str(), &item) == 0 && ::stat(folder.c_str(), &trash) == 0 &&
           item.st_dev == trash.st_dev;
}
#endif

}  // namespace

void encodeQtRestoreRecord(const std::string& trashedFile, const std::string& originalPath) {
    const auto slash = trashedFile.rfind('/');
    const auto filesSlash = slash == std::string::npos ? slash : trashedFile.rfind('/', slash - 1);
    if (filesSlash == std::string::npos) return;
    const std::string info =
        trashedFile.substr(0, filesSlash) + "/info/" + trashedFile.substr(slash + 1) + ".trashinfo";
    const auto record = readWholeFile(info);
    if (!record) return;
    const auto at = record->find(deletionDateKey);
    if (at == std::string::npos) return;
    const auto dateStart = at + deletionDateKey.size();
    const auto dateEnd = record->find('\n', dateStart);
    (void)writeFileAtomically(
        info, trashInfoText(originalPath,
                            std::string_view(*record).substr(
                                dateStart, dateEnd == std::string::npos ? std::string::npos
                                                                        : dateEnd - dateStart)));
}

// On Linux an item on the home Trash's volume goes into it through our own record writer, which
// percent-encodes the original path as file managers read it and shortens names that would not
// fit; Qt 6.4 writes the path raw, so a name with "%" comes back under another name. An item on
// another volume goes to that volume's own Trash through Qt, and its record is written again.
std::optional<std::string> QtTrash::moveToTrash(const std::string& path) {
    const QByteArray bytes = QByteArray::fromStdString(path);
    QString trashedAt;
#ifdef Q_OS_MACOS
    if (!survivesQtNames(bytes))
        return "The item's name cannot be handed to the Trash: it is not valid text.";
    return moveWithQt(path, trashedAt);  // the system keeps the Trash and its records
#else
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty()) return std::string(noTrashFolder);
    FreedesktopTrash home(QFile::encodeName(dataHome).toStdString());
    if (auto failure = home.prepare()) return failure;
    // A name that is no text cannot be handed to Qt; our Trash then gives the system's reason.
    if (onSameVolume(path, home.filesFolder()) || !survivesQtNames(bytes))
        return home.moveToTrash(path);
    if (auto failure = moveWithQt(path, trashedAt)) return failure;
    encodeQtRestoreRecord(QFile::encodeName(trashedAt).toStdString(), path);
    return std::nullopt;
#endif
}

}  // namespace morvane
