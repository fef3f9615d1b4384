#include "homebrew/OldBuildRemoval.hpp"

#include "homebrew/DeadLinks.hpp"
#include "homebrew/OldKeg.hpp"
#include "removal/DeviceOwnerCheck.hpp"

namespace morvane {

std::string cleanedLine(int deadLinksRemoved) {
    return "\nCleaned " + std::to_string(deadLinksRemoved) + " dead symlink" +
           (deadLinksRemoved == 1 ? "" : "s") + ". You can close this.";
}

std::string trashOldBuild(const std::string& kegPath, ScannerTrash& scanner) {
    if (auto failure = scanner.trashPath(kegPath)) return "\nTrash failed: " + *failure;
    const int removed = removeDeadBrewLinks(kegPath);
    return "\nMoved " + kegPath + " to Trash." + cleanedLine(removed);
}

OldBuildRemoval::OldBuildRemoval(ScannerTrash& scanner, Authenticator& authenticator,
                                 MainQueue& mainQueue, LogAppender appendToLog)
    : scanner_(scanner),
      authenticator_(authenticator),
      mainQueue_(mainQueue),
      appendToLog_(std::move(appendToLog)) {}

void OldBuildRemoval::confirmTrashOldBuild(const std::string& kegPath) {
    if (!isOldIntelKeg(kegPath)) return;
    afterDeviceOwnerCheck(authenticator_, mainQueue_, oldBuildReason, alive_,
                          [this, kegPath] { appendToLog_(trashOldBuild(kegPath, scanner_)); });
}

}  // namespace morvane
