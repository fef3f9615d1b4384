#include "ui/QtReveal.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFile>
#include <QStringList>
#include <filesystem>

namespace morvane {

namespace {

constexpr const char* fileManagerService = "org.freedesktop.FileManager1";
constexpr const char* fileManagerPath = "/org/freedesktop/FileManager1";
constexpr const char* fileManagerInterface = "org.freedesktop.FileManager1";

QString localPath(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

}  // namespace

QUrl QtReveal::itemUrl(const std::string& path) { return QUrl::fromLocalFile(localPath(path)); }

QUrl QtReveal::folderUrl(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return QUrl::fromLocalFile(localPath(folder.empty() ? "/" : folder));
}

void QtReveal::reveal(const std::string& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QUrl folder = folderUrl(path);
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, fileManagerPath,
                                                       fileManagerInterface, "ShowItems");
    call << QStringList{QString::fromLatin1(itemUrl(path).toEncoded())} << QString();
    // Asynchronous, so a slow file manager never holds up the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                     [folder](QDBusPendingCallWatcher* finished) {
                         if (QDBusPendingReply<>(*finished).isError())
                             QDesktopServices::openUrl(folder);
                         finished->deleteLater();
                     });
}

}  // namespace morvane
