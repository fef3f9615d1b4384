#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <string>

#include "platform/Reveal.hpp"

namespace morvane {

// The freedesktop.org file-manager interface over the session bus, which opens a window with the
// item selected; where no file manager answers, the item's folder is handed to the desktop's
// opener instead. A path with nothing at it fails at once; an opener that cannot start or exits
// with a failure means no file manager is available.
class QtReveal final : public Reveal {
  public:
    // `opener` is the program that opens a folder URL (its only argument).
    explicit QtReveal(QString opener = QStringLiteral("xdg-open"));
    // An opener still running (one that stays with the file manager it started) is left to run.
    ~QtReveal() override;
    QtReveal(const QtReveal&) = delete;
    QtReveal& operator=(const QtReveal&) = delete;

    void reveal(const std::string& path, FailureHandler failed) override;

    // The file URL of `path` as the file manager is given it (bytes percent-encoded).
    [[nodiscard]] static QUrl itemUrl(const std::string& path);
    // The folder that holds `path`.
    [[nodiscard]] static QUrl folderUrl(const std::string& path);

  private:
    void openFolder(const QUrl& folder, const FailureHandler& failed);

    QString opener_;
    QObject context_;  // ends the reply handlers of calls still out when the port goes
};

}  // namespace morvane
