#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "scan/SignatureLookup.hpp"
#include "support/ManualMainQueue.hpp"

namespace morvane {
namespace {

using test::ManualMainQueue;

std::vector<std::string> rootsNamed(const std::string& prefix, int count) {
    std::vector<std::string> roots;
    for (int i = 0; i < count; ++i) roots.push_back(prefix + std::to_string(i));
    return roots;
}

SignInfo vendorOf(const std::string& root) { return {false, "vendor of " + root}; }

// Plays the Scanner's main-thread side: merge, then on the last publication regroup and save.
struct Receiver {
    SignatureMap signatures;
    std::vector<std::size_t> sizesSeen;
    int regroups = 0;
    int saves = 0;

    SignaturePublisher publisher() {
        return [this](const SignatureMap& lookedUp, bool finished) {
            mergeSignatures(signatures, lookedUp);
            sizesSeen.push_back(signatures.size());
            if (finished) {
                ++regroups;
                ++saves;
            }
        };
    }
};

// The main thread here runs nothing until the lookups are done: the first publication waits
// there all along, so every later interval joins the closing one.
TEST(SignatureLookup, GivenMissingRootsWeShouldPublishAtFortyAndAtTheEnd) {
    const struct {
        int roots;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {85, {40, 85}},
        {80, {40, 80}},  // the closing publication comes even after a full interval
        {3, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roots);
        ManualMainQueue queue;
        Receiver receiver;
        std::vector<std::string> order;
        const auto roots = rootsNamed("/Applications/R", c.roots);
        startSignatureLookup(
            roots,
            [&](const std::string& root) {
                order.push_back(root);
                return vendorOf(root);
            },
            queue, receiver.publisher())
            ->join();
        EXPECT_TRUE(receiver.sizesSeen.empty()) << "published off the main queue";
        queue.drain();
        EXPECT_EQ(order, roots);
        EXPECT_EQ(receiver.sizesSeen, c.sizes);
        EXPECT_EQ(receiver.regroups, 1);
        EXPECT_EQ(receiver.saves, 1);
        for (const auto& root : roots) EXPECT_EQ(receiver.signatures.at(root), vendorOf(root));
    }
}

// Given a main thread that runs each publication before the next interval is complete, the
// map should be published every forty lookups, and at the end.
TEST(SignatureLookup, GivenAMainThreadThatKeepsUpWeShouldPublishEveryForty) {
    ManualMainQueue queue;
    Receiver receiver;
    std::atomic<int> ran = 0;  // publications the main thread has finished with
    const auto roots = rootsNamed("/Applications/R", 85);
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto thread = startSignatureLookup(
        roots,
        [&](const std::string& root) {
            const auto index = std::stoi(root.substr(root.find('R') + 1));
            const int published = index / static_cast<int>(signaturePublicationInterval);
            while (ran < published && std::chrono::steady_clock::now() < giveUpAt)
                std::this_thread::yield();
            return vendorOf(root);
        },
        queue, receiver.publisher());
    while (receiver.regroups == 0) {
        queue.runNextWhenPosted();
        ++ran;
    }
    thread->join();
    EXPECT_EQ(receiver.sizesSeen, (std::vector<std::size_t>{40, 80, 85}));
}

TEST(SignatureLookup, GivenOverlappingRunsWeShouldKeepEveryPublishedEntry) {
    ManualMainQueue queue;
    Receiver receiver;
    receiver.signatures["/cached"] = {true, "Apple"};
    // Both runs started from the same map; the second lacks what the first looks up.
    auto first = startSignatureLookup(rootsNamed("/a", 50), vendorOf, queue, receiver.publisher());
    auto second = startSignatureLookup(rootsNamed("/b", 45), vendorOf, queue, receiver.publisher());
    first->join();
    second->join();
    queue.drain();
    EXPECT_EQ(receiver.signatures.size(), 1u + 50u + 45u);
    EXPECT_EQ(receiver.signatures.at("/cached"), (SignInfo{true, "Apple"}));
    EXPECT_EQ(receiver.signatures.at("/a49"), vendorOf("/a49"));
    EXPECT_EQ(receiver.signatures.at("/b44"), vendorOf("/b44"));
}

TEST(SignatureLookup, GivenAStopRequestWeShouldLookUpNoMoreAndPostNothingMore) {
    ManualMainQueue queue;
    Receiver receiver;
    std::atomic<int> lookups = 0;
    std::atomic<bool> release = false;
    auto run = startSignatureLookup(
        rootsNamed("/r", 100),
        [&](const std::string& root) {
            if (++lookups == 1)
                while (!release) std::this_thread::yield();
            return vendorOf(root);
        },
        queue, receiver.publisher());
    while (lookups == 0) std::this_thread::yield();
    run->request_stop();
    release = true;
    run->join();
    queue.drain();
    EXPECT_EQ(lookups, 1);
    EXPECT_TRUE(receiver.sizesSeen.empty());
}

TEST(SignatureLookup, GivenGroupsWeShouldListTheRootsWithoutEntryInListOrder) {
    const auto group = [](std::string root) {
        BundleGroup g;
        g.root = std::move(root);
        return g;
    };
    const std::vector<BundleGroup> groups = {group("/z"), group("/known"), group("/a"),
                                             group("/z")};
    const SignatureMap signatures = {{"/known", {false, "X"}}};
    EXPECT_EQ(missingSignatureRoots(groups, signatures), (std::vector<std::string>{"/z", "/a"}));
    EXPECT_TRUE(missingSignatureRoots(groups, {{"/z", {}}, {"/a", {}}, {"/known", {}}}).empty());
}

struct TakenOverCase {
    const char* name;
    SignatureMap current;
    SignatureMap lookedUp;
    bool appleFlagsChanged;
};

// Given looked-up entries taken over into the signatures, new or replacing, Apple signed or not,
// every entry should end up merged, and the merge should tell exactly when some root's Apple flag
// changed (an entry new with the flag, or an old one whose flag turned either way).
TEST(SignatureLookup, GivenEntriesTakenOverTheMergeShouldTellWhetherAnAppleFlagChanged) {
    const SignInfo apple{true, "Apple"};
    const SignInfo vendor{false, "Vendor"};
    const SignInfo other{false, "Other"};
    const TakenOverCase cases[] = {
        {"none", {{"/a", apple}}, {}, false},
        {"new without the flag", {{"/a", apple}}, {{"/b", vendor}, {"/c", vendor}}, false},
        {"new with the flag", {{"/a", vendor}}, {{"/b", vendor}, {"/c", apple}}, true},
        {"old, same flag, other vendor",
         {{"/a", vendor}, {"/b", apple}},
         {{"/a", other}, {"/b", apple}},
         false},
        {"old, flag lost", {{"/a", apple}, {"/b", vendor}}, {{"/a", vendor}, {"/c", vendor}}, true},
        {"old, flag gained", {{"/a", vendor}}, {{"/a", apple}}, true},
        {"old with the flag beside new without",
         {{"/a", apple}},
         {{"/a", apple}, {"/b", vendor}},
         false},
        {"old with the flag beside new with it",
         {{"/a", apple}},
         {{"/a", apple}, {"/b", apple}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SignatureMap expected = c.current;
        for (const auto& [root, info] : c.lookedUp) expected[root] = info;
        SignatureMap merged = c.current;
        SignatureMap lookedUp = c.lookedUp;
        EXPECT_EQ(mergeSignatures(merged, std::move(lookedUp)), c.appleFlagsChanged);
        EXPECT_EQ(merged, expected);
    }
}

}  // namespace
}  // namespace morvane
