#include "ui/QtTrash.hpp"

#include <sys/stat.h>

#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <cstdint>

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
bool onSameVolume(const ItemInFolder& item, const std::string& folder) {
    const auto reached = item.identity();
    struct stat trash {};
    return reached && ::stat(folder.c_str(), &trash) == 0 &&
           reached->device == static_cast<std::uint64_t>(trash.st_dev);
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
// fit, and moves it from the folder it was checked through; Qt 6.4 writes the path raw, so a name
// with "%" comes back under another name. An item on another volume goes to that volume's own
// Trash through Qt, and its record is written again. Qt takes items by path only: then the path
// must still name the object checked, and be short enough to be handed over.
std::optional<TrashFailure> QtTrash::moveItemToTrash(const ItemInFolder& item) {
    const QByteArray bytes = QByteArray::fromStdString(item.path());
    QString trashedAt;
#ifdef Q_OS_MACOS
    if (auto refusal = refusalByPath(item)) return refusal;
    if (!survivesQtNames(bytes))
        return TrashFailure{"The item's name cannot be handed to the Trash: it is not valid text."};
    // The system keeps the Trash and its records.
    if (auto failure = moveWithQt(item.path(), trashedAt)) return TrashFailure{*failure};
    return std::nullopt;
#else
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty()) return TrashFailure{std::string(noTrashFolder)};
    FreedesktopTrash home(QFile::encodeName(dataHome).toStdString());
    if (auto failure = home.prepare()) return TrashFailure{*failure};
    // A name that is no text cannot be handed to Qt; our Trash then gives the system's reason.
    if (onSameVolume(item, home.filesFolder()) || !survivesQtNames(bytes))
        return home.moveItemToTrash(item);
    if (auto refusal = refusalByPath(item)) return refusal;
    if (auto failure = moveWithQt(item.path(), trashedAt)) return TrashFailure{*failure};
    encodeQtRestoreRecord(QFile::encodeName(trashedAt).toStdString(), item.path());
    return std::nullopt;
#endif
}

}  // namespace morvane
