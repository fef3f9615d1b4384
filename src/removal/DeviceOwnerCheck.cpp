#include "removal/DeviceOwnerCheck.hpp"

namespace morvane {

void afterDeviceOwnerCheck(Authenticator& authenticator, MainQueue& mainQueue,
                           const std::string& reason, std::weak_ptr<void> owner,
                           std::function<void()> action, std::function<void()> refused) {
    if (!authenticator.canEvaluate()) {
        action();
        return;
    }
    authenticator.evaluate(reason,
                           [&mainQueue, owner = std::move(owner), action = std::move(action),
                            refused = std::move(refused)](bool confirmed) {
                               mainQueue.post([confirmed, owner, action, refused] {
                                   if (owner.expired()) return;
                                   if (confirmed)
                                       action();
                                   else if (refused)
                                       refused();
                               });
                           });
}

}  // namespace morvane
