#include "removal/TrashRuns.hpp"

#include <utility>

namespace morvane {

namespace {

class NoTrash final : public Trash {
  public:
    std::optional<TrashFailure> moveItemToTrash(const ItemInFolder&) override {
        return TrashFailure{std::string(trashUnavailable)};
    }
};

std::unique_ptr<Trash> standInFor(const Trash* trash) {
    return trash ? nullptr : std::make_unique<NoTrash>();
}

}  // namespace

TrashRuns::TrashRuns(MainQueue& mainQueue, Trash* trash, ThreadStarter startThread,
                     Finished finished)
    : mainQueue_(mainQueue),
      noTrash_(standInFor(trash)),
      trash_(trash ? *trash : *noTrash_),
      startThread_(std::move(startThread)),
      finished_(std::move(finished)) {}

void TrashRuns::run(TrashWork work, std::function<void()> then) {
    auto run = std::make_shared<Run>();
    auto move = [run, work = std::move(work), then = std::move(then), trash = &trash_,
                 queue = &mainQueue_, runs = this, alive = std::weak_ptr<int>(alive_)]() mutable {
        run->moved = work(*trash);
        queue->post([run, then = std::move(then), runs, alive]() mutable {
            if (!alive.expired()) runs->finish(run, std::move(then));
        });
    };
    runs_.push_back(run);
    auto thread = startThread_([move](std::stop_token) mutable { move(); });
    if (thread)
        run->thread = std::move(*thread);
    else
        move();
}

void TrashRuns::finish(const std::shared_ptr<Run>& run, std::function<void()> then) {
    run->finished = true;
    std::erase_if(runs_, [](const auto& each) {
        if (!each->finished) return false;
        if (each->thread) each->thread->join();  // it has posted, its last act
        return true;
    });
    finished_(run->moved, std::move(then));
}

// A run whose result did not reach the main thread in time is nobody's news any more.
std::vector<std::string> TrashRuns::joinAll() {
    std::vector<std::string> moved;
    for (auto& run : runs_) {
        if (run->thread) run->thread->join();
        if (!run->finished) moved.insert(moved.end(), run->moved.begin(), run->moved.end());
    }
    runs_.clear();
    return moved;
}

}  // namespace morvane
