#include "ui/QtReveal.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <system_error>

#include "platform/FolderAccess.hpp"
#include "platform/ItemInFolder.hpp"

namespace morvane {

namespace {

constexpr const char* fileManagerService = "org.freedesktop.FileManager1";
constexpr const char* fileManagerPath = "/org/freedesktop/FileManager1";
constexpr const char* fileManagerInterface = "org.freedesktop.FileManager1";

QString localPath(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

bool somethingAt(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

QtReveal::QtReveal(QString opener) : opener_(std::move(opener)) {}

QtReveal::~QtReveal() {
    // Deleting a running QProcess would kill it, and with it a file manager it stayed with.
    for (QProcess* opener : context_.findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        opener->disconnect();
        if (opener->state() != QProcess::NotRunning) opener->setParent(nullptr);
    }
}

QUrl QtReveal::itemUrl(const std::string& path) { return QUrl::fromLocalFile(localPath(path)); }

QUrl QtReveal::folderUrl(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return QUrl::fromLocalFile(localPath(folder.empty() ? "/" : folder));
}

void QtReveal::reveal(const std::string& path, FailureHandler failed) {
    // File managers take a path, and the system looks up none this long.
    if (isTooLongForOnePath(path)) {
        failed(deepPathKind(path) == DeepPathKind::missing ? RevealFailure::missing
                                                           : RevealFailure::tooDeep);
        return;
    }
    if (!somethingAt(path)) {
        failed(RevealFailure::missing);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QUrl folder = folderUrl(path);
    if (!bus.isConnected()) {
        openFolder(folder, failed);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, fileManagerPath,
                                                       fileManagerInterface, "ShowItems");
    call << QStringList{QString::fromLatin1(itemUrl(path).toEncoded())} << QString();
    // Asynchronous, so a slow file manager never holds up the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                     [this, folder, failed](QDBusPendingCallWatcher* finished) {
                         if (QDBusPendingReply<>(*finished).isError()) openFolder(folder, failed);
                         finished->deleteLater();
                     });
}

void QtReveal::openFolder(const QUrl& folder, const FailureHandler& failed) {
    auto* opener = new QProcess(&context_);
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::errorOccurred, &context_,
                     [opener, failed](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         failed(RevealFailure::noFileManager);
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::finished, &context_,
                     [opener, failed](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0)
                             failed(RevealFailure::noFileManager);
                         opener->deleteLater();
                     });
    opener->start(opener_, {QString::fromLatin1(folder.toEncoded())});
}

}  // namespace morvane
