#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Authenticator.hpp"
#include "platform/MainQueue.hpp"

namespace morvane {

// Main thread. When the machine can ask the device owner, asks with `reason` and, once the
// reply has been moved to the main queue and reports success, runs `action` there, unless
// `owner` has gone by then. When it cannot ask, runs `action` at once. A refused or cancelled
// prompt runs only `refused` (when given), on the main queue as well, unless `owner` has gone.
void afterDeviceOwnerCheck(Authenticator& authenticator, MainQueue& mainQueue,
                           const std::string& reason, std::weak_ptr<void> owner,
                           std::function<void()> action, std::function<void()> refused = {});

}  // namespace morvane
