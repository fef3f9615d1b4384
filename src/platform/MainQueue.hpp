#pragma once

#include <functional>

namespace morvane {

// Hands work to the main thread. Posted work runs there in posting order; the poster never waits.
class MainQueue {
  public:
    virtual ~MainQueue() = default;
    virtual void post(std::function<void()> work) = 0;
};

}  // namespace morvane
