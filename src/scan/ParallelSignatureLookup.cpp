#include "scan/ParallelSignatureLookup.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ThreadPriority.hpp"

namespace morvane {

namespace {

// Roots are taken a few at a time, and their entries handed over under the lock in one go: one
// lock per lookup kept the threads queued on it. Few roots are taken one at a time, so that they
// are still shared out among the threads.
std::size_t takenAtOnce(std::size_t roots, unsigned threads) {
    constexpr std::size_t most = 16;
    constexpr std::size_t turnsPerThread = 8;  // keeps the last lookups spread out
    return std::clamp<std::size_t>(roots / (std::size_t{threads} * turnsPerThread), 1, most);
}

// The shared state of one run: the next root to take and what was found since the last post.
class LookupRun {
  public:
    LookupRun(std::vector<std::string> roots, SignInfoLookup lookup, MainQueue& mainQueue,
              SignaturePublisher publish, unsigned threads)
        : roots_(std::move(roots)),
          lookup_(std::move(lookup)),
          publications_(mainQueue, std::move(publish)),
          takenAtOnce_(takenAtOnce(roots_.size(), threads)) {}

    // Looks roots up until none is left or a stop is requested.
    void work(const std::stop_token& stop) {
        lowerCurrentThreadPriority();
        SignatureMap found;  // makes the entries outside the lock; its room is reused
        std::vector<SignatureMap::node_type> entries;
        while (!stop.stop_requested()) {
            const std::size_t first = next_.fetch_add(takenAtOnce_);
            if (first >= roots_.size()) return;
            const std::size_t end = std::min(first + takenAtOnce_, roots_.size());
            for (std::size_t i = first; i < end; ++i) {
                if (stop.stop_requested()) return;
                SignInfo info = lookup_(roots_[i]);
                // Only this thread reads the roots taken, so they move on instead of being
                // held twice.
                found.insert_or_assign(std::move(roots_[i]), std::move(info));
                entries.push_back(found.extract(found.begin()));
            }
            if (auto full = deposit(entries)) publications_.post(std::move(*full), false);
        }
    }

    void close() {
        std::lock_guard lock(mutex_);
        publications_.post(std::move(pending_), true);
    }

  private:
    // Adds the entries, in order; the entries up to the first completed interval of finished
    // lookups, to be posted outside the lock, when no publication waits then.
    std::optional<SignatureMap> deposit(std::vector<SignatureMap::node_type>& entries) {
        std::optional<SignatureMap> full;
        std::lock_guard lock(mutex_);
        for (auto& entry : entries) {
            auto placed = pending_.insert(std::move(entry));
            if (!placed.inserted) placed.position->second = std::move(placed.node.mapped());
            if (++finishedLookups_ % signaturePublicationInterval == 0 && !full &&
                publications_.claim())
                full = std::exchange(pending_, {});
        }
        entries.clear();
        return full;
    }

    std::vector<std::string> roots_;  // each is read by the one thread that takes it
    const SignInfoLookup lookup_;
    SignaturePublications publications_;
    const std::size_t takenAtOnce_;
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
                                           std::move(publish), count);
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
