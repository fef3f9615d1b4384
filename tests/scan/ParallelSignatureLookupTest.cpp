#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

#include "scan/ParallelSignatureLookup.hpp"
#include "support/ManualMainQueue.hpp"

namespace morvane {
namespace {

using test::ManualMainQueue;

std::vector<std::string> rootsNamed(int count) {
    std::vector<std::string> roots;
    for (int i = 0; i < count; ++i) roots.push_back("/Applications/R" + std::to_string(i));
    return roots;
}

SignInfo vendorOf(const std::string& root) { return {false, "vendor of " + root}; }

// How long the first lookups wait for a second one to run beside them: far beyond what starting
// a thread takes on a loaded machine, so only a run on one thread waits it out.
constexpr auto companyWaitLimit = std::chrono::seconds(10);

// Given missing roots and four threads, every root should be looked up once, several at a time,
// and the map published at forty lookups and once more, finished, at the end: the main thread
// runs nothing until then, so its first publication waits there all along.
TEST(ParallelSignatureLookup, LooksEachRootUpOnceOnSeveralThreadsAndPublishesLikeOneThread) {
    const struct {
        int roots;
        std::vector<std::size_t> sizes;
    } cases[] = {{85, {40, 85}}, {80, {40, 80}}, {3, {3}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roots);
        ManualMainQueue queue;
        std::mutex mutex;
        std::map<std::string, int> lookups;
        std::atomic<int> inside = 0;
        std::atomic<int> mostAtOnce = 0;
        const auto roots = rootsNamed(c.roots);
        const auto giveUpWaitingAt = std::chrono::steady_clock::now() + companyWaitLimit;
        const auto lookup = [&](const std::string& root) {
            const int now = ++inside;
            for (int seen = mostAtOnce; now > seen && !mostAtOnce.compare_exchange_weak(seen, now);)
                ;
            // Waits for company until two lookups have been seen at once, so a run on one thread
            // shows; later lookups no longer wait.
            while (mostAtOnce < 2 && std::chrono::steady_clock::now() < giveUpWaitingAt)
                std::this_thread::yield();
            {
                std::lock_guard lock(mutex);
                ++lookups[root];
            }
            --inside;
            return vendorOf(root);
        };
        SignatureMap signatures;
        std::vector<std::size_t> sizes;
        std::vector<bool> finished;
        startParallelSignatureLookup(
            roots, lookup, queue,
            [&](const SignatureMap& lookedUp, bool last) {
                mergeSignatures(signatures, lookedUp);
                sizes.push_back(signatures.size());
                finished.push_back(last);
            },
            4)
            ->join();
        EXPECT_TRUE(sizes.empty()) << "published off the main queue";
        queue.drain();
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(finished.back(), true);
        EXPECT_EQ(std::count(finished.begin(), finished.end(), true), 1);
        ASSERT_EQ(lookups.size(), roots.size());
        for (const auto& root : roots) {
            EXPECT_EQ(lookups[root], 1) << root;
            EXPECT_EQ(signatures.at(root), vendorOf(root));
        }
        if (c.roots > 1) {
            EXPECT_GE(mostAtOnce, 2);
        }
    }
}

TEST(ParallelSignatureLookup, GivenAStopRequestItShouldLookUpNoMoreAndPostNothingMore) {
    ManualMainQueue queue;
    std::atomic<int> lookups = 0;
    std::atomic<bool> release = false;
    int publications = 0;
    auto run = startParallelSignatureLookup(
        rootsNamed(100),
        [&](const std::string& root) {
            ++lookups;
            while (!release) std::this_thread::yield();
            return vendorOf(root);
        },
        queue, [&](const SignatureMap&, bool) { ++publications; }, 4);
    while (lookups == 0) std::this_thread::yield();
    run->request_stop();
    release = true;
    run->join();
    queue.drain();
    EXPECT_LE(lookups, 4);
    EXPECT_EQ(publications, 0);
}

}  // namespace
}  // namespace morvane
