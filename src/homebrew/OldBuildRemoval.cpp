#include "homebrew/OldBuildRemoval.hpp"

#include "homebrew/DeadLinks.hpp"
#include "homebrew/OldKeg.hpp"
#include "removal/DeviceOwnerCheck.hpp"
#include "removal/MoveProtection.hpp"

namespace morvane {

std::string cleanedLine(int deadLinksRemoved) {
    return "\nCleaned " + std::to_string(deadLinksRemoved) + " dead symlink" +
           (deadLinksRemoved == 1 ? "" : "s") + ". You can close this.";
}

void trashOldBuild(const std::string& kegPath, ScannerTrash& scanner,
                   std::function<void(const std::string&)> appendToLog) {
    auto text = std::make_shared<std::string>();  // written by the moving thread, read after
    scanner.trashInBackground(
        [kegPath, text](Trash& trash) -> std::vector<std::string> {
            const ItemInFolder keg(kegPath);  // checked and moved through one folder
            if (isProtectedAtMove(keg)) {
                *text = "\nTrash failed: " + std::string(protectedAtMoveReason);
                return {};
            }
            // Judged while the keg is there: afterwards a dead link no longer says where it led.
            const auto links = linksIntoKeg(kegPath);
            if (auto failure = trash.moveItemToTrash(keg)) {
                *text = "\nTrash failed: " + failure->description;
                return {};
            }
            const int removed = removeDanglingLinks(links);
            *text = "\nMoved " + kegPath + " to Trash." + cleanedLine(removed);
            return {kegPath};
        },
        [text, appendToLog = std::move(appendToLog)] { appendToLog(*text); });
}

OldBuildRemoval::OldBuildRemoval(ScannerTrash& scanner, Authenticator& authenticator,
                                 MainQueue& mainQueue, LogAppender appendToLog)
    : scanner_(scanner),
      authenticator_(authenticator),
      mainQueue_(mainQueue),
      appendToLog_(std::move(appendToLog)) {}

void OldBuildRemoval::confirmTrashOldBuild(const std::string& kegPath) {
    if (!isOldIntelKeg(kegPath)) return;
    afterDeviceOwnerCheck(authenticator_, mainQueue_, oldBuildReason, alive_, [this, kegPath] {
        trashOldBuild(kegPath, scanner_,
                      [this, alive = std::weak_ptr<int>(alive_)](const std::string& text) {
                          if (!alive.expired()) appendToLog_(text);
                      });
    });
}

}  // namespace morvane
