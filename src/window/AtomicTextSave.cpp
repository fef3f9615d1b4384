#include "window/AtomicTextSave.hpp"

#include <QFile>
#include <QSaveFile>

namespace morvane {

namespace {

QString localPath(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

}  // namespace

std::optional<std::string> saveTextAtomically(const std::string& path, const std::string& content) {
    QSaveFile file(localPath(path));
    if (!file.open(QIODevice::WriteOnly)) return file.errorString().toStdString();
    if (file.write(content.data(), static_cast<qint64>(content.size())) !=
        static_cast<qint64>(content.size())) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason.toStdString();
    }
    if (!file.commit()) return file.errorString().toStdString();
    return std::nullopt;
}

}  // namespace morvane
