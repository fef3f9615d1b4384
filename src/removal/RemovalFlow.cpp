#include "removal/RemovalFlow.hpp"

#include <algorithm>
#include <set>

#include "removal/DeviceOwnerCheck.hpp"

namespace morvane {

namespace {

// Support files found for no application in particular go with the removal.
bool foundForAnyOf(const Leftover& leftover, const std::set<std::string>& moved) {
    if (leftover.applications.empty()) return true;
    return std::any_of(leftover.applications.begin(), leftover.applications.end(),
                       [&](const std::string& root) { return moved.contains(root); });
}

}  // namespace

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
    if (askingOwner_) return;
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
    std::set<std::string> roots;
    for (const auto& group : window_.deletableSelection()) roots.insert(group.root);
    std::optional<std::string> message = scanner_.trashRoots(roots);
    // A row whose move failed is still listed; the others have gone to the Trash.
    std::set<std::string> moved = roots;
    for (const auto& group : window_.deletableSelection()) moved.erase(group.root);

    std::vector<std::string> systemPaths;
    bool keptForApplications = false;
    for (const auto& leftover : window_.leftovers()) {
        if (!leftover.on) continue;
        if (!foundForAnyOf(leftover, moved)) {
            keptForApplications = true;
            continue;
        }
        if (leftover.system) {
            systemPaths.push_back(leftover.path);
            continue;
        }
        auto failure = scanner_.trashPath(leftover.path);
        if (failure && !message) message = std::move(failure);
    }

    if (message && keptForApplications) *message += "\n" + std::string(leftoversKeptMessage);
    if (message) window_.showAlert(*message);
    window_.closeRemovalSheet();
    if (systemPaths.empty()) return;
    adminCleanup_.start(std::move(systemPaths),
                        [this, alive = std::weak_ptr<int>(alive_)](std::string text) {
                            if (!alive.expired()) window_.showAlert(std::move(text));
                        });
}

}  // namespace morvane
