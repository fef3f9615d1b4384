#include "removal/RemovalFlow.hpp"

#include <algorithm>
#include <set>

#include "removal/DeviceOwnerCheck.hpp"
#include "removal/TrashMoves.hpp"

namespace morvane {

namespace {

// A support file shared by several applications is still used by any of them that stayed, so it
// goes only when all of them went. One found for no application in particular goes with the
// removal.
bool foundOnlyForMoved(const Leftover& leftover, const std::set<std::string>& moved) {
    return std::all_of(leftover.applications.begin(), leftover.applications.end(),
                       [&](const std::string& root) { return moved.contains(root); });
}

}  // namespace

// What the moves did, made on the moving thread and read on the main thread after the hand-over.
struct RemovalFlow::Outcome {
    std::optional<std::string> message;
    bool keptForApplications = false;
    std::vector<std::string> systemPaths;
};

std::string removalReason(std::size_t groupCount) {
    return "confirm moving " + std::to_string(groupCount) + " item(s) to the Trash";
}

RemovalFlow::RemovalFlow(RemovalWindow& window, ScannerTrash& scanner, Authenticator& authenticator,
                         MainQueue& mainQueue, BackgroundAdminCleanup& adminCleanup)
    : window_(window),
      scanner_(scanner),
      authenticator_(authenticator),
      mainQueue_(mainQueue),
      adminCleanup_(adminCleanup) {}

void RemovalFlow::confirmRemoval() {
    if (askingOwner_ || removing_) return;
    askingOwner_ = true;
    const std::string reason = removalReason(window_.deletableSelection().size());
    afterDeviceOwnerCheck(
        authenticator_, mainQueue_, reason, alive_,
        [this] {
            askingOwner_ = false;
            performRemoval();
        },
        [this] { askingOwner_ = false; });
}

void RemovalFlow::performRemoval() {
    if (removing_) return;
    std::set<std::string> selected;
    for (const auto& group : window_.deletableSelection()) selected.insert(group.root);
    auto roots = scanner_.deletableRoots(selected);
    auto outcome = std::make_shared<Outcome>();
    removing_ = true;
    window_.setRemoving(true);
    scanner_.trashInBackground(
        [roots = std::move(roots), leftovers = window_.leftovers(), outcome](Trash& trash) {
            RootMoves moves = moveRoots(roots, trash);
            outcome->message = std::move(moves.message);
            // A row whose move failed is still listed; the others have gone to the Trash.
            const std::set<std::string> moved(moves.moved.begin(), moves.moved.end());
            for (const auto& leftover : leftovers) {
                if (!leftover.on) continue;
                if (!foundOnlyForMoved(leftover, moved)) {
                    outcome->keptForApplications = true;
                    continue;
                }
                if (leftover.system) {
                    outcome->systemPaths.push_back(leftover.path);
                    continue;
                }
                if (auto failure = trash.moveToTrash(leftover.path)) {
                    if (!outcome->message) outcome->message = std::move(failure);
                    continue;
                }
                moves.moved.push_back(leftover.path);
            }
            return std::move(moves.moved);
        },
        [this, outcome, alive = std::weak_ptr<int>(alive_)] {
            if (!alive.expired()) finish(*outcome);
        });
}

void RemovalFlow::finish(const Outcome& outcome) {
    std::optional<std::string> message = outcome.message;
    if (message && outcome.keptForApplications)
        *message += "\n" + std::string(leftoversKeptMessage);
    if (message) window_.showAlert(*message);
    removing_ = false;
    window_.setRemoving(false);
    window_.closeRemovalSheet();
    if (outcome.systemPaths.empty()) return;
    adminCleanup_.start(outcome.systemPaths,
                        [this, alive = std::weak_ptr<int>(alive_)](std::string text) {
                            if (!alive.expired()) window_.showAlert(std::move(text));
                        });
}

}  // namespace morvane
