#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/HitList.hpp"
#include "platform/BundleInfo.hpp"
#include "platform/ThreadStart.hpp"
#include "removal/BundleIdentifierIndex.hpp"

namespace morvane {

// Keeps the bundle identifier index of the last recorded hits, built off the main thread so
// that reading it (when the confirmation sheet opens) costs next to nothing. A finished build
// hands its index over under a lock rather than through the main queue: the index is no field
// observers are told about, only a value read on demand.
class BackgroundBundleIndex {
    struct Published;

  public:
    // The index of the build asked for last when this was taken. A leftover search waits for it
    // off the main thread: a sheet opened while the index of a cache just loaded is still being
    // built must not miss the copies that cache recorded.
    class Latest {
      public:
        // Blocks until that build, or a later one, has finished, or the waits were released;
        // then the index of the latest finished build. Any thread but the main one.
        [[nodiscard]] std::shared_ptr<const BundleIdentifierIndex> get() const;

      private:
        friend class BackgroundBundleIndex;
        Latest(std::shared_ptr<Published> published, std::uint64_t generation)
            : published_(std::move(published)), generation_(generation) {}
        std::shared_ptr<Published> published_;
        std::uint64_t generation_;
    };

    // Without `bundleInfo` nothing is ever built and the index stays empty.
    explicit BackgroundBundleIndex(const BundleInfo* bundleInfo,
                                   ThreadStarter startThread = startSystemThread)
        : bundleInfo_(bundleInfo), startThread_(std::move(startThread)) {}
    // Releases the waits, then stops the builds still running and waits for them.
    ~BackgroundBundleIndex();
    BackgroundBundleIndex(const BackgroundBundleIndex&) = delete;
    BackgroundBundleIndex& operator=(const BackgroundBundleIndex&) = delete;

    // Main thread. Starts building the index of the paths of `hits` on a background thread, which
    // also reads the paths out of the shared blocks; earlier builds are told to stop, and none of
    // them can replace the index of a later one. When no thread can be started the index is built
    // here and now: a stale index could let the removal propose the data of a copy that stays.
    void rebuild(HitList hits);
    // Main thread.
    [[nodiscard]] Latest latest() const { return Latest(published_, nextGeneration_); }
    // Ends every wait for a build at once, now and later, with the index there is: for a window
    // that closes while its leftover search waits. Any thread.
    void releaseWaits();

  private:
    struct Build {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    struct Published {
        std::mutex mutex;
        std::condition_variable published;  // told of every index handed over, and of the end
        bool released = false;
        std::uint64_t generation = 0;  // of the build `index` came from
        std::shared_ptr<const BundleIdentifierIndex> index =
            std::make_shared<const BundleIdentifierIndex>();
    };

    const BundleInfo* bundleInfo_;
    ThreadStarter startThread_;
    std::uint64_t nextGeneration_ = 0;  // main thread only
    std::shared_ptr<Published> published_ = std::make_shared<Published>();
    std::vector<Build> builds_;  // declared last: stopped and joined first
};

}  // namespace morvane
