/*
 * Builds identifier indexes on background threads and hands the newest to whoever waits for it.
 * rebuild numbers each build; a finished one stores its index in the Published block, which the
 * owner, the builds and each Latest share, so a Latest can still be read after the owner is gone.
 */
#include "removal/BackgroundBundleIndex.hpp"

#include "platform/ThreadPriority.hpp"

namespace morvane {

BackgroundBundleIndex::~BackgroundBundleIndex() { releaseWaits(); }

void BackgroundBundleIndex::releaseWaits() {
    {
        // Set under the lock, so a waiter cannot miss it between testing its condition and going
        // to sleep.
        const std::lock_guard lock(published_->mutex);
        published_->released = true;
    }
    published_->published.notify_all();
}

void BackgroundBundleIndex::rebuild(HitList hits) {
    if (bundleInfo_ == nullptr) return;
    // Erasing joins the thread, which is brief for a build that has ended; the others are only
    // asked to stop.
    std::erase_if(builds_, [](const Build& build) { return build.ended->load(); });
    for (auto& build : builds_) build.thread.request_stop();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto build = [&bundleInfo = *bundleInfo_, hits = std::move(hits),
                  generation = ++nextGeneration_, published = published_,
                  ended](std::stop_token stop) {
        std::vector<std::string> paths;
        paths.reserve(hits.size());
        for (const auto& hit : hits) paths.push_back(hit.path);
        auto index = std::make_shared<const BundleIdentifierIndex>(
            indexBundleIdentifiers(paths, bundleInfo, stop));
        // A stopped build may hold a partial index, so it publishes nothing.
        if (!stop.stop_requested()) {
            {
                const std::lock_guard lock(published->mutex);
                // If build 2 publishes before build 1, then 1 > 2 fails and the older index is
                // dropped.
                if (generation > published->generation) {
                    published->generation = generation;
                    published->index = std::move(index);
                }
            }
            published->published.notify_all();
        }
        *ended = true;
    };
    auto thread = startThread_([build](std::stop_token stop) {
        lowerCurrentThreadPriority();
        build(std::move(stop));
    });
    // A default stop token never asks to stop, so the build made here always reaches the
    // publishing step.
    if (thread)
        builds_.push_back({std::move(*thread), ended});
    else
        build(std::stop_token());
}

std::shared_ptr<const BundleIdentifierIndex> BackgroundBundleIndex::Latest::get() const {
    std::unique_lock lock(published_->mutex);
    // A later build also ends the wait, since an earlier one may have been stopped. Before the
    // first rebuild both numbers are 0, and the empty index comes back at once.
    published_->published.wait(
        lock, [&] { return published_->generation >= generation_ || published_->released; });
    return published_->index;
}

}  // namespace morvane
