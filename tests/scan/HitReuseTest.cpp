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
    EXPECT_EQ(previous.find("/a/tool")->archs, ArchNames{"x86_64"});
    EXPECT_EQ(previous.find("/a/other")->size, 2);
    EXPECT_EQ(previous.find("/a/missing"), nullptr);
    EXPECT_EQ(PreviousHits().find("/a/tool"), nullptr);
}

// Given thousands of hits in several blocks, some paths repeated in a later block, every path
// should find its own first entry and no other path should find anything, however many threads
// hash the paths.
TEST(HitReuse, PreviousHitsFindEveryPathOfALargeList) {
    constexpr int count = 10'000;
    const auto block = [](int from, int to, const char* arch) {
        auto hits = std::make_shared<HitBlock>();
        for (int i = from; i < to; ++i)
            hits->push_back({"/t/" + std::to_string(i), {arch}, i, 0, 0});
        return SharedHitBlock(std::move(hits));
    };
    HitList list;
    list.append(block(0, count / 2, "x86_64"));
    list.append(block(count / 2, count, "x86_64"));
    list.append(block(0, count, "ppc"));  // every path again
    for (const unsigned threads : {1u, 4u}) {
        const PreviousHits previous(list, threads);
        for (int i = 0; i < count; ++i) {
            const BinaryHit* found = previous.find("/t/" + std::to_string(i));
            ASSERT_NE(found, nullptr) << i << ", " << threads << " threads";
            EXPECT_EQ(found->size, i);
            EXPECT_EQ(found->archs, ArchNames{"x86_64"}) << i << ", " << threads << " threads";
        }
        for (const char* missing : {"/t/10000", "/t/-1", "/t/", "", "/t/00"})
            EXPECT_EQ(previous.find(missing), nullptr) << missing;
    }
}

}  // namespace
}  // namespace morvane
