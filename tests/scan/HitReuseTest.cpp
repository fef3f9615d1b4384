#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "scan/HitReuse.hpp"

namespace morvane {
namespace {

TEST(HitReuse, ReusesOnlyExactlyUnchangedEntriesWithKnownNames) {
    const BinaryHit cached{"/a/tool", {"x86_64"}, 100, 789000000.123456789, 700000000};
    const double nextUp = std::nextafter(cached.mtime, 1e300);
    struct Case {
        const char* what;
        BinaryHit cached;
        FileAttributes now;
        bool reused;
    };
    const std::vector<Case> cases = {
        {"unchanged", cached, {true, false, false, 100, cached.mtime, 0, {}}, true},
        {"size changed", cached, {true, false, false, 101, cached.mtime, 0, {}}, false},
        {"mtime one ulp later", cached, {true, false, false, 100, nextUp, 0, {}}, false},
        {"unknown cpu name is re-read",
         {"/a/tool", {"x86_64", "cpu(13)"}, 100, cached.mtime, 0},
         {true, false, false, 100, cached.mtime, 0, {}},
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reusedHit("/a/tool", c.now, &c.cached).has_value(), c.reused) << c.what;
    EXPECT_FALSE(reusedHit("/a/tool", {true, false, false, 100, cached.mtime, 0, {}}, nullptr));
}

TEST(HitReuse, KeepsANewCreationTimeAndFallsBackToTheCachedOne) {
    const BinaryHit cached{"/a/tool", {"x86_64"}, 100, 5000, 3000};
    const auto withNew = reusedHit("/a/tool", {true, false, false, 100, 5000, 4000, {}}, &cached);
    ASSERT_TRUE(withNew);
    EXPECT_EQ(*withNew, (BinaryHit{"/a/tool", {"x86_64"}, 100, 5000, 4000}));
    const auto withoutNew = reusedHit("/a/tool", {true, false, false, 100, 5000, 0, {}}, &cached);
    ASSERT_TRUE(withoutNew);
    EXPECT_EQ(withoutNew->ctime, 3000);
}

// Given a path that the previous list holds twice, we should find its first entry, as a rescan
// of a list with repeated paths always has; a path it lacks finds nothing.
TEST(HitReuse, PreviousHitsFindTheFirstEntryOfARepeatedPath) {
    const std::vector<BinaryHit> hits = {
        {"/a/tool", {"x86_64"}, 1, 10, 10},
        {"/a/other", {"i386"}, 2, 20, 20},
        {"/a/tool", {"ppc"}, 3, 30, 30},
    };
    const PreviousHits previous(hits);
    ASSERT_NE(previous.find("/a/tool"), nullptr);
    EXPECT_EQ(previous.find("/a/tool")->archs, std::vector<std::string>{"x86_64"});
    EXPECT_EQ(previous.find("/a/other")->size, 2);
    EXPECT_EQ(previous.find("/a/missing"), nullptr);
    EXPECT_EQ(PreviousHits().find("/a/tool"), nullptr);
}

}  // namespace
}  // namespace morvane
