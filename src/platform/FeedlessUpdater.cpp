#include "platform/FeedlessUpdater.hpp"

namespace morvane {

std::optional<std::string> FeedlessUpdater::checkForUpdates() { return noUpdateFeedMessage; }

bool FeedlessUpdater::automaticallyChecksForUpdates() const {
    return preferences_.boolValue(automaticUpdateChecksKey).value_or(false);
}

void FeedlessUpdater::setAutomaticallyChecksForUpdates(bool automatically) {
    preferences_.setBool(automaticUpdateChecksKey, automatically);
}

}  // namespace morvane
