#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <string>

#include "ui/Reveal.hpp"

namespace morvane {

// The freedesktop.org file-manager interface over the session bus, which opens a window with the
// item selected; where no file manager answers, the item's folder is opened instead.
class QtReveal final : public Reveal {
  public:
    void reveal(const std::string& path) override;

    // The file URL of `path` as the file manager is given it (bytes percent-encoded).
    [[nodiscard]] static QUrl itemUrl(const std::string& path);
    // The folder that holds `path`.
    [[nodiscard]] static QUrl folderUrl(const std::string& path);

  private:
    QObject context_;  // ends the reply handlers of calls still out when the port goes
};

}  // namespace morvane
