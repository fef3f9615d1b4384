#include "window/KeyMaker.hpp"

namespace morvane {

KeyMaker::KeyMaker(const QLocale& locale, Delivery deliver)
    : keys_(locale), deliver_(std::move(deliver)) {}

KeyMaker::~KeyMaker() { finishJob(); }

void KeyMaker::finishJob() {
    if (!worker_.joinable()) return;
    worker_.request_stop();
    worker_.join();
}

void KeyMaker::make(RowKeyJob job) {
    // Joined before the next starts: the two would share the collator.
    finishJob();
    worker_ = std::jthread([this, job = std::move(job)](std::stop_token stop) {
        if (auto block = makeRowKeys(job, keys_, stop)) deliver_(std::move(block));
    });
}

}  // namespace morvane
