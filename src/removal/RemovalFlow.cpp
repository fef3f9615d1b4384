#include "removal/RemovalFlow.hpp"

#include <algorithm>
#include <set>

#include "removal/DeviceOwnerCheck.hpp"
#include "removal/MoveFailureAlert.hpp"
#include "removal/MoveProtection.hpp"

namespace morvane {

namespace {

// A support file shared by several applications is still used by any of them that stayed, so it
// goes only when all of them went. One found for no application in particular goes with the
// removal.
bool foundOnlyForMoved(const Leftover& leftover, const std::set<std::string>& moved) {
    return std::all_of(leftover.applications.begin(), leftover.applications.end(),
                       [&](const std::string& root) { return moved.contains(root); });
}

// The alert line of an item the Trash did not take.
std::string failedLine(const std::string& path, const TrashFailure& failure) {
    return failure.tooDeep ? nestedTooDeepLine(path) : notMovedLine(path, failure.description);
}

// The alert line of an item a check left in place.
std::string checkedLine(const std::string& path, MoveCheck check) {
    if (check == MoveCheck::protectedAtMove) return notMovedLine(path, protectedAtMoveReason);
    return changedSinceScanLine(path);
}

}  // namespace

// What the moves did, made on the moving thread and read on the main thread after the hand-over.
struct RemovalFlow::Outcome {
    std::vector<std::string> lines;  // one per item left in place, in the order tried
    bool keptForApplications = false;
    std::vector<std::string> systemPaths;
    std::map<std::string, bool> changedRoots;  // read again: whether each holds arm64 code now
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

namespace {

// Moves each root that passes its check, made through the folder the move then goes from; the
// roots that moved, in order.
std::vector<std::string> moveCheckedRoots(const std::vector<std::string>& roots,
                                          const RemovalSnapshot& snapshot, Trash& trash,
                                          std::vector<std::string>& lines,
                                          std::map<std::string, bool>& changedRoots) {
    std::vector<std::string> moved;
    for (const auto& root : roots) {
        const ItemInFolder item(root);
        const RootCheck check = checkRootBeforeMove(item, snapshot);
        if (check.result != MoveCheck::unchanged) {
            lines.push_back(checkedLine(root, check.result));
            if (check.result == MoveCheck::changed) changedRoots[root] = check.now.holdsArm64();
            continue;
        }
        if (auto failure = trash.moveItemToTrash(item)) {
            lines.push_back(failedLine(root, *failure));
            continue;
        }
        moved.push_back(root);
    }
    return moved;
}

// Checks one leftover right before its move, through the folder the move then goes from, and
// moves it, or hands a system one on to the administrator's script; true when it went to the
// Trash.
bool moveCheckedLeftover(const Leftover& leftover, const RemovalSnapshot& snapshot, Trash& trash,
                         std::vector<std::string>& lines, std::vector<std::string>& systemPaths) {
    const ItemInFolder item(leftover.path);
    if (const auto check = checkLeftoverBeforeMove(item, snapshot); check != MoveCheck::unchanged) {
        lines.push_back(checkedLine(leftover.path, check));
        return false;
    }
    if (leftover.system) {
        // The script names it by its path.
        if (isTooLongForOnePath(leftover.path))
            lines.push_back(nestedTooDeepLine(leftover.path));
        else
            systemPaths.push_back(leftover.path);
        return false;
    }
    if (auto failure = trash.moveItemToTrash(item)) {
        lines.push_back(failedLine(leftover.path, *failure));
        return false;
    }
    return true;
}

}  // namespace

void RemovalFlow::performRemoval() {
    if (removing_) return;
    std::set<std::string> selected;
    for (const auto& group : window_.deletableSelection()) selected.insert(group.root);
    auto roots = scanner_.deletableRoots(selected);
    auto outcome = std::make_shared<Outcome>();
    removing_ = true;
    window_.setRemoving(true);
    scanner_.trashInBackground(
        [roots = std::move(roots), leftovers = window_.leftovers(), snapshot = snapshot_,
         outcome](Trash& trash) {
            auto moved =
                moveCheckedRoots(roots, snapshot, trash, outcome->lines, outcome->changedRoots);
            // A row left in place is still listed; the others have gone to the Trash.
            const std::set<std::string> movedRoots(moved.begin(), moved.end());
            for (const auto& leftover : leftovers) {
                if (!leftover.on) continue;
                if (!foundOnlyForMoved(leftover, movedRoots)) {
                    outcome->keptForApplications = true;
                    continue;
                }
                if (moveCheckedLeftover(leftover, snapshot, trash, outcome->lines,
                                        outcome->systemPaths))
                    moved.push_back(leftover.path);
            }
            return moved;
        },
        [this, outcome, alive = std::weak_ptr<int>(alive_)] {
            if (!alive.expired()) finish(*outcome);
        });
}

void RemovalFlow::finish(const Outcome& outcome) {
    std::optional<std::string> message = moveFailureAlert(outcome.lines);
    if (message && outcome.keptForApplications)
        *message += "\n" + std::string(leftoversKeptMessage);
    if (!outcome.changedRoots.empty()) scanner_.noteRootsOnDisk(outcome.changedRoots);
    if (message) window_.showAlert(*message);
    snapshot_ = {};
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
