#include "removal/DeviceOwnerCheck.hpp"

namespace morvane {

void afterDeviceOwnerCheck(Authenticator& authenticator, MainQueue& mainQueue,
                           const std::string& reason, std::weak_ptr<void> owner,
                           std::function<void()> action) {
    if (!authenticator.canEvaluate()) {
        action();
        return;
    }
    authenticator.evaluate(
        reason, [&mainQueue, owner = std::move(owner), action = std::move(action)](bool confirmed) {
            mainQueue.post([confirmed, owner, action] {
                if (confirmed && !owner.expired()) action();
            });
        });
}

}  // namespace morvane
