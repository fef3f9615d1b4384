#pragma once

#include <optional>
#include <string>

namespace morvane {

// The software-update service, as far as the application menu uses it.
class Updater {
  public:
    virtual ~Updater() = default;
    // Checks for a new version now, as the user asked. The text to show the user when the service
    // has no window of its own to answer with; absent when it answers itself.
    [[nodiscard]] virtual std::optional<std::string> checkForUpdates() = 0;
    [[nodiscard]] virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool automatically) = 0;
};

}  // namespace morvane
