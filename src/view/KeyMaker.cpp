#include "view/KeyMaker.hpp"

namespace morvane {

KeyMaker::KeyMaker(const std::string& locale, Delivery deliver, ThreadStarter startThread)
    : keys_(locale), deliver_(std::move(deliver)), startThread_(std::move(startThread)) {}

KeyMaker::~KeyMaker() { finishJob(); }

void KeyMaker::finishJob() {
    if (!worker_.joinable()) return;
    worker_.request_stop();
    worker_.join();
}

void KeyMaker::make(RowKeyJob job) {
    // Joined before the next starts: the two would share the collator.
    finishJob();
    auto shared = std::make_shared<const RowKeyJob>(std::move(job));
    auto run = [this, shared](std::stop_token stop) {
        if (auto block = makeRowKeys(*shared, keys_, stop)) deliver_(std::move(block));
    };
    if (auto worker = startThread_(run)) {
        worker_ = std::move(*worker);
        return;
    }
    run(std::stop_token{});
}

}  // namespace morvane
