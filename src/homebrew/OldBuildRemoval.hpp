#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Authenticator.hpp"
#include "platform/MainQueue.hpp"
#include "removal/ScannerTrash.hpp"

namespace morvane {

// Shown in the device-owner prompt before the old build goes.
inline constexpr const char* oldBuildReason = "confirm removing the old Intel build";

// The reinstall log's ending for `deadLinksRemoved` links: "\nCleaned N dead symlink(s). You can
// close this." with the plural for every count but 1.
[[nodiscard]] std::string cleanedLine(int deadLinksRemoved);

// Main thread. Off the main thread: notes the links that lead into the keg, moves the keg to the
// Trash through the Scanner, then deletes those of the links that now dangle; once the Scanner has
// dropped the keg's hits, hands the text for the reinstall log to `appendToLog` on the main thread.
// A refused move gives
// "\nTrash failed: " and its description and sweeps nothing.
void trashOldBuild(const std::string& kegPath, ScannerTrash& scanner,
                   std::function<void(const std::string&)> appendToLog);

// The reinstall sheet's "Move old Intel copy to Trash".
class OldBuildRemoval {
  public:
    using LogAppender = std::function<void(const std::string&)>;

    OldBuildRemoval(ScannerTrash& scanner, Authenticator& authenticator, MainQueue& mainQueue,
                    LogAppender appendToLog);

    // Main thread. Asks the device owner when the machine can, then runs trashOldBuild and
    // appends its text to the log, unless this removal has gone by then. A refused or cancelled
    // prompt does nothing. A keg in the native prefix (the fresh build) is never removed and
    // nothing is logged.
    void confirmTrashOldBuild(const std::string& kegPath);

  private:
    ScannerTrash& scanner_;
    Authenticator& authenticator_;
    MainQueue& mainQueue_;
    LogAppender appendToLog_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace morvane
