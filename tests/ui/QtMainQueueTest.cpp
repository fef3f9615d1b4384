#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <memory>
#include <thread>
#include <vector>

#include "ui/QtMainQueue.hpp"

namespace morvane {
namespace {

// Runs the event loop until `done` holds or five seconds have passed.
template <typename Done>
bool processEventsUntil(Done done) {
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(QtMainQueue, GivenWorkPostedFromManyThreadsWeShouldRunItOnTheMainThreadInPostingOrder) {
    QtMainQueue queue;
    constexpr int threads = 4;
    constexpr int perThread = 200;
    std::vector<std::vector<int>> seen(threads);
    int ran = 0;
    bool allOnMain = true;
    const auto main = std::this_thread::get_id();

    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                queue.post([&, t, i] {
                    allOnMain = allOnMain && std::this_thread::get_id() == main;
                    seen[t].push_back(i);
                    ++ran;
                });
        });
    for (auto& poster : posters) poster.join();
    EXPECT_EQ(ran, 0) << "nothing runs before the event loop does";

    ASSERT_TRUE(processEventsUntil([&] { return ran == threads * perThread; }));
    EXPECT_TRUE(allOnMain);
    for (const auto& one : seen) {
        ASSERT_EQ(one.size(), static_cast<std::size_t>(perThread));
        for (int i = 0; i < perThread; ++i) EXPECT_EQ(one[i], i);
    }
}

TEST(QtMainQueue, GivenWorkThatPostsMoreWeShouldRunTheLaterPostsAfterWhatWasAlreadyWaiting) {
    QtMainQueue queue;
    std::vector<int> order;
    queue.post([&] {
        order.push_back(1);
        queue.post([&] { order.push_back(3); });
    });
    queue.post([&] { order.push_back(2); });
    ASSERT_TRUE(processEventsUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(QtMainQueue, GivenAQueueThatHasGoneWeShouldDropItsPendingWork) {
    bool ran = false;
    auto queue = std::make_unique<QtMainQueue>();
    queue->post([&] { ran = true; });
    queue.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace morvane
