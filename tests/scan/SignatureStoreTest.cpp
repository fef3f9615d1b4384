#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "scan/SignatureStore.hpp"
#include "support/ManualMainQueue.hpp"

namespace morvane {
namespace {

using test::ManualMainQueue;

SignatureMap entry(const std::string& root) { return {{root, {false, "Vendor"}}}; }

// Given a map replaced and merged into, once in place, once into a copy because a reader still
// holds the map, once on the lane, the published map and version should follow each change, a map
// taken before a change should stay as it was, and none should be published while the lane copies.
TEST(SignatureStore, GivenChangesThePublishedMapShouldFollowThemAndATakenOneStayAsItWas) {
    ManualMainQueue queue;
    BackgroundLane lane;
    SignatureStore store(queue, lane, 3, [](bool) {});
    const auto published = store.published();
    EXPECT_EQ(*published->take().map, SignatureMap{});

    store.replace(entry("/a"));
    auto taken = published->take();
    EXPECT_EQ(taken.version, store.version());
    EXPECT_EQ(*taken.map, entry("/a"));

    store.merge(entry("/b"), {});  // a copy: `taken` still reads the map
    EXPECT_EQ(*taken.map, entry("/a"));
    taken = published->take();
    EXPECT_EQ(taken.version, store.version());
    EXPECT_EQ(taken.map->size(), 2u);
    const auto* const merged = taken.map.get();

    taken = {};
    store.merge(entry("/c"), {});  // in place: no one reads the map
    taken = published->take();
    EXPECT_EQ(taken.map.get(), merged);
    EXPECT_EQ(taken.map->size(), 3u);
    EXPECT_EQ(taken.version, store.version());

    // Three entries or more shared elsewhere are copied on the lane.
    const auto save = store.shared();
    store.merge(entry("/d"), {});
    EXPECT_EQ(published->take().map, nullptr);
    queue.runNextWhenPosted();
    taken = published->take();
    EXPECT_EQ(taken.map->size(), 4u);
    EXPECT_EQ(save->size(), 3u);
    EXPECT_EQ(taken.version, store.version());
}

// Given a thread reading each published map while the main thread merges into it many times, each
// map it took should hold, for as long as it read it, the entries of its version.
TEST(SignatureStore, GivenAReaderBesideTheMergesEachMapTakenShouldHoldItsVersionsEntries) {
    constexpr int merges = 300;
    ManualMainQueue queue;
    BackgroundLane lane;
    SignatureStore store(queue, lane, merges + 1, [](bool) {});  // every copy here
    const auto published = store.published();
    const std::uint64_t firstVersion = store.version();
    std::atomic<bool> done = false;
    std::vector<std::string> faults;
    std::thread reader([&] {
        while (!done) {
            const auto taken = published->take();
            if (!taken.map) continue;
            const auto expected = taken.version - firstVersion;
            const auto before = taken.map->size();
            const bool hasLast =
                expected == 0 || taken.map->contains("/r" + std::to_string(expected - 1));
            if (before != expected || !hasLast || taken.map->size() != before)
                faults.push_back("version " + std::to_string(taken.version));
        }
    });
    for (int i = 0; i < merges; ++i) store.merge(entry("/r" + std::to_string(i)), {});
    done = true;
    reader.join();
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(store.map().size(), std::size_t{merges});
}

}  // namespace
}  // namespace morvane
