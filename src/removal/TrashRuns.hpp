#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/MainQueue.hpp"
#include "platform/ThreadStart.hpp"
#include "platform/Trash.hpp"
#include "removal/ScannerTrash.hpp"

namespace morvane {

// The failure of every move where no Trash is given.
inline constexpr std::string_view trashUnavailable = "Moving to the Trash is not available here.";

// Runs Trash moves, each on a thread of its own (on the calling one when the system cannot create
// a thread), and hands what each moved back on the main thread. Lives on the main thread.
class TrashRuns {
  public:
    // Told on the main thread with the paths one run moved and what was to follow it.
    using Finished =
        std::function<void(std::vector<std::string> moved, std::function<void()> then)>;

    // Without a Trash every move fails and says why.
    TrashRuns(MainQueue& mainQueue, Trash* trash, ThreadStarter startThread, Finished finished);
    TrashRuns(const TrashRuns&) = delete;
    TrashRuns& operator=(const TrashRuns&) = delete;

    void run(TrashWork work, std::function<void()> then);
    // Waits for every run; gives what the runs whose result did not reach the main thread moved.
    [[nodiscard]] std::vector<std::string> joinAll();

  private:
    // What one run moved is read on the main thread after it posted, or after it was joined.
    struct Run {
        std::optional<std::jthread> thread;
        std::vector<std::string> moved;
        bool finished = false;  // its result was taken on the main thread
    };

    void finish(const std::shared_ptr<Run>& run, std::function<void()> then);

    MainQueue& mainQueue_;
    std::unique_ptr<Trash> noTrash_;  // stands in when no Trash is given
    Trash& trash_;
    ThreadStarter startThread_;
    Finished finished_;
    std::vector<std::shared_ptr<Run>> runs_;
    // Posted work checks this before touching runs that may have gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace morvane
