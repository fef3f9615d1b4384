#include <gtest/gtest.h>

#include "platform/FeedlessUpdater.hpp"
#include "support/InMemoryPreferences.hpp"

namespace morvane {
namespace {

TEST(FeedlessUpdater, GivenACheckWeShouldSayNoFeedExistsAndNeverThatTheProgramIsUpToDate) {
    test::InMemoryPreferences preferences;
    FeedlessUpdater updater(preferences);
    const auto answer = updater.checkForUpdates();
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->find("no update feed"), std::string::npos);
    EXPECT_EQ(answer->find("up to date"), std::string::npos);
}

TEST(FeedlessUpdater, GivenTheAutomaticSettingWeShouldKeepItInThePreferences) {
    test::InMemoryPreferences preferences;
    EXPECT_FALSE(FeedlessUpdater(preferences).automaticallyChecksForUpdates());
    FeedlessUpdater(preferences).setAutomaticallyChecksForUpdates(true);
    EXPECT_EQ(preferences.boolValue(automaticUpdateChecksKey), true);
    EXPECT_TRUE(FeedlessUpdater(preferences).automaticallyChecksForUpdates());
    FeedlessUpdater(preferences).setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(FeedlessUpdater(preferences).automaticallyChecksForUpdates());
}

}  // namespace
}  // namespace morvane
