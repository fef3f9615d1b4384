#pragma once

#include <optional>
#include <string>

#include "platform/Preferences.hpp"
#include "platform/Updater.hpp"

namespace morvane {

inline constexpr const char* automaticUpdateChecksKey = "QF_automaticUpdateChecks";

// What "Check for Updates…" answers where no update feed exists.
inline constexpr const char* noUpdateFeedMessage =
    "This build of Morvane has no update feed, so it cannot look for a newer version. "
    "Install updates the way you installed Morvane.";

// The update service of a build without an update feed (Linux): the automatic-check setting is
// kept in the preferences, and a check says plainly that nothing can be checked; it never claims
// the program is up to date.
class FeedlessUpdater final : public Updater {
  public:
    explicit FeedlessUpdater(Preferences& preferences) : preferences_(preferences) {}

    [[nodiscard]] std::optional<std::string> checkForUpdates() override;
    // Off until the user turns it on.
    [[nodiscard]] bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool automatically) override;

  private:
    Preferences& preferences_;
};

}  // namespace morvane
