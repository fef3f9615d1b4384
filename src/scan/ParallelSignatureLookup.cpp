#include "scan/ParallelSignatureLookup.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/ThreadPriority.hpp"

namespace morvane {

namespace {

// The shared state of one run: the next root to take and what was found since the last post.
class LookupRun {
  public:
    LookupRun(std::vector<std::string> roots, SignInfoLookup lookup, MainQueue& mainQueue,
              SignaturePublisher publish)
        : roots_(std::move(roots)),
          lookup_(std::move(lookup)),
          mainQueue_(mainQueue),
          publish_(std::make_shared<SignaturePublisher>(std::move(publish))) {}

    // Looks roots up until none is left or a stop is requested.
    void work(const std::stop_token& stop) {
        lowerCurrentThreadPriority();
        SignatureMap found;  // its room is reused for every entry this thread makes
        while (!stop.stop_requested()) {
            const std::size_t i = next_.fetch_add(1);
            if (i >= roots_.size()) return;
            SignInfo info = lookup_(roots_[i]);
            // Only this thread reads the root taken, so it moves on instead of being held twice.
            found.insert_or_assign(std::move(roots_[i]), std::move(info));
            if (auto full = deposit(found.extract(found.begin()))) post(std::move(*full), false);
        }
    }

    void close() {
        std::lock_guard lock(mutex_);
        post(std::move(pending_), true);
    }

  private:
    // Adds an entry made outside the lock, so that the threads hand over no more than a node
    // under it and none waits for another's allocation or post; the entries found since the
    // previous publication when this one completes an interval.
    std::optional<SignatureMap> deposit(SignatureMap::node_type entry) {
        std::lock_guard lock(mutex_);
        auto placed = pending_.insert(std::move(entry));
        if (!placed.inserted) placed.position->second = std::move(placed.node.mapped());
        if (++finishedLookups_ % signaturePublicationInterval != 0) return std::nullopt;
        return std::exchange(pending_, {});
    }

    void post(SignatureMap lookedUp, bool finished) {
        mainQueue_.post([publish = publish_, lookedUp = std::move(lookedUp), finished]() mutable {
            (*publish)(std::move(lookedUp), finished);
        });
    }

    std::vector<std::string> roots_;  // each is read by the one thread that takes it
    const SignInfoLookup lookup_;
    MainQueue& mainQueue_;
    const std::shared_ptr<SignaturePublisher> publish_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    SignatureMap pending_;
    std::size_t finishedLookups_ = 0;
};

unsigned threadCount(unsigned threads, std::size_t roots) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(roots, 1)));
}

}  // namespace

std::optional<std::jthread> startParallelSignatureLookup(
    std::vector<std::string> roots, SignInfoLookup lookup, MainQueue& mainQueue,
    SignaturePublisher publish, unsigned threads, const ThreadStarter& startThread) {
    const unsigned count = threadCount(threads, roots.size());
    auto run = std::make_shared<LookupRun>(std::move(roots), std::move(lookup), mainQueue,
                                           std::move(publish));
    return startThread([run, count, startThread](const std::stop_token& stop) {
        {
            std::vector<std::jthread> helpers;
            for (unsigned i = 1; i < count; ++i) {
                auto helper = startThread([run, stop](const std::stop_token&) { run->work(stop); });
                if (!helper) break;
                helpers.push_back(std::move(*helper));
            }
            run->work(stop);
        }  // the helpers are joined here
        if (!stop.stop_requested()) run->close();
    });
}

}  // namespace morvane
