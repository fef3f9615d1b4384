#include "removal/RemovalFlow.hpp"

#include <set>

#include "removal/DeviceOwnerCheck.hpp"

namespace morvane {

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
    const std::string reason = removalReason(window_.deletableSelection().size());
    afterDeviceOwnerCheck(authenticator_, mainQueue_, reason, alive_, [this] { performRemoval(); });
}

void RemovalFlow::performRemoval() {
    std::set<std::string> roots;
    for (const auto& group : window_.deletableSelection()) roots.insert(group.root);
    std::optional<std::string> message = scanner_.trashRoots(roots);

    std::vector<std::string> systemPaths;
    for (const auto& leftover : window_.leftovers()) {
        if (!leftover.on) continue;
        if (leftover.system) {
            systemPaths.push_back(leftover.path);
            continue;
        }
        auto failure = scanner_.trashPath(leftover.path);
        if (failure && !message) message = std::move(failure);
    }

    if (message) window_.showAlert(*message);
    window_.closeRemovalSheet();
    if (systemPaths.empty()) return;
    adminCleanup_.start(std::move(systemPaths),
                        [this, alive = std::weak_ptr<int>(alive_)](std::string text) {
                            if (!alive.expired()) window_.showAlert(std::move(text));
                        });
}

}  // namespace morvane
