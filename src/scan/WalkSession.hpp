#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/HitList.hpp"
#include "platform/MainQueue.hpp"
#include "platform/ThreadStart.hpp"
#include "scan/CacheLocation.hpp"
#include "scan/PlainFileRecord.hpp"
#include "scan/PreparedBatch.hpp"
#include "scan/PublishedSignatures.hpp"
#include "scan/ScanFile.hpp"

namespace morvane {

// What a walk publishes, told on the main thread in the order the walk made it.
class WalkPublisher {
  public:
    // The cache a walk decoded first, with its hits; before any other publication of the walk.
    virtual void publishSeed(std::optional<ReadCacheFile> read, HitList hits) = 0;
    virtual void publishProgress(std::string path, std::int64_t examined, std::int64_t found) = 0;
    virtual void publishBatch(std::shared_ptr<PreparedBatch> batch, std::int64_t examined) = 0;
    virtual void publishFinish(std::shared_ptr<const PlainFileRecord> plainFiles,
                               bool complete) = 0;

  protected:
    ~WalkPublisher() = default;
};

// One walk to start.
struct WalkRequest {
    std::vector<std::string> roots;
    HitList previous;  // the hits whose unchanged files the walk reuses
    // A cache the walk's thread decodes first, to seed it: its hits are the previous ones.
    std::optional<std::string> seedFile;
    std::shared_ptr<const PlainFileRecord> plainFiles;
    std::int64_t settledBefore = 0;  // see ScanMemory
};

// The walks of one Scanner: each on a thread of its own, its publications handed to the main
// thread, those of a superseded walk dropped, so a stopped walk's late closing posts cannot
// overwrite the results of the walk started after it.
class WalkSession {
  public:
    struct Settings {
        unsigned walkThreads = 0;
        unsigned cacheCodingThreads = 1;
        ThreadStarter startThread = startSystemThread;
        bool holdWalk = false;
        bool copyRoots = false;  // see prepareBatch: signatures are looked up
        // The roots of each batch are looked up in these as it is prepared (see prepareBatch).
        std::shared_ptr<const PublishedSignatures> signatures;
        // Told, before the closing publications, when a walk cannot start its thread.
        std::function<void()> noThread;
    };

    WalkSession(MainQueue& mainQueue, WalkPublisher& publisher, Settings settings);
    WalkSession(const WalkSession&) = delete;
    WalkSession& operator=(const WalkSession&) = delete;

    // From now until `endPublishing`, paths moved to the Trash are kept out of the walk's batches
    // (a stopped walk still publishes what it found before the stop).
    void beginPublishing();
    void endPublishing();
    void noteTrashed(const std::vector<std::string>& paths);
    // The batch without the hits at or under a path moved to the Trash since the walk started.
    [[nodiscard]] std::shared_ptr<PreparedBatch> withoutTrashed(
        std::shared_ptr<PreparedBatch> batch) const;

    // Supersedes the running walk and starts one; without a thread, the closing publications of a
    // walk that found nothing are posted.
    void start(WalkRequest request);
    // Asks the running walk to stop; its closing publications are still to come.
    void stop();

  private:
    class PostingSink;
    // A walk's thread, with a flag it sets as its last act.
    struct Task {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    void retireTask();

    MainQueue& mainQueue_;
    WalkPublisher& publisher_;
    Settings settings_;
    std::vector<std::string> trashedDuringWalk_;
    bool publishing_ = false;
    std::uint64_t generation_ = 0;
    // Posted work checks this before touching a session that may have gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::vector<Task> retiredTasks_;  // stopped or ended walks not yet joined
    std::optional<Task> task_;
};

}  // namespace morvane
