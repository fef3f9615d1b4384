#pragma once

#include <QObject>

#include "platform/MainQueue.hpp"

namespace morvane {

// The main queue of the Qt event loop. Create it on the main thread; posted work runs there, in
// posting order, from any thread. Work still pending when it goes is dropped.
class QtMainQueue final : public MainQueue {
  public:
    QtMainQueue() = default;
    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

    void post(std::function<void()> work) override;

  private:
    QObject context_;  // lives on the thread that created the queue
};

}  // namespace morvane
