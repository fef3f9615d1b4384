#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "scan/HeldWalk.hpp"
#include "support/RecordingSink.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

// A walk held for a picture stays at its first progress report, with nothing published after
// it, until it is asked to stop; then it ends as a stopped walk does.
TEST(HeldWalkSink, GivenAWalkPastOneProgressReportWeShouldHoldItThereUntilStopped) {
    test::TempDir dir;
    constexpr int files = 1500;
    for (int i = 0; i < files; ++i) (void)dir.write("plain/file-" + std::to_string(i), "data");
    test::RecordingSink recorded;
    std::promise<void> reported;
    recorded.onProgress = [&reported](std::int64_t) { reported.set_value(); };

    std::jthread walk([&](std::stop_token stop) {
        HeldWalkSink held(recorded, stop);
        walkRoots({dir / "plain"}, ScanMemory{}, stop, held, 1);
    });
    ASSERT_EQ(reported.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);
    // The walking thread is held inside the report: nothing after it can have been published.
    ASSERT_EQ(recorded.events.size(), 1U);
    EXPECT_EQ(recorded.events.front().examined, progressInterval);

    walk.request_stop();
    walk.join();
    ASSERT_FALSE(recorded.events.empty());
    EXPECT_EQ(recorded.events.back().kind, test::RecordingSink::Event::finish);
    EXPECT_FALSE(recorded.plainComplete) << "a stopped walk";
    std::int64_t lastExamined = 0;
    for (const auto& event : recorded.events)
        if (event.kind == test::RecordingSink::Event::batch) lastExamined = event.examined;
    EXPECT_LT(lastExamined, files);
}

}  // namespace
}  // namespace morvane
