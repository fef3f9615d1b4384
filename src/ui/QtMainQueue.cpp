#include "ui/QtMainQueue.hpp"

namespace morvane {

void QtMainQueue::post(std::function<void()> work) {
    QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection);
}

}  // namespace morvane
