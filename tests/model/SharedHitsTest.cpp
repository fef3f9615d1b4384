#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/HitList.hpp"
#include "model/RowHits.hpp"

namespace morvane {
namespace {

BinaryHit hitAt(const std::string& path) { return {path, {"x86_64"}, 1, 2, 3}; }

SharedHitBlock blockOf(std::vector<std::string> paths) {
    HitBlock hits;
    for (const auto& path : paths) hits.push_back(hitAt(path));
    return std::make_shared<const HitBlock>(std::move(hits));
}

std::vector<std::string> pathsOf(const HitList& list) {
    std::vector<std::string> paths;
    for (const auto& hit : list) paths.push_back(hit.path);
    return paths;
}

// Given blocks of different sizes, an empty one among them, we should read every hit in order,
// by iteration and by index, and compare equal to the same hits split otherwise.
TEST(HitList, GivenSeveralBlocksWeShouldReadTheHitsAsOneList) {
    HitList list;
    list.append(blockOf({"/a", "/b"}));
    list.append(blockOf({}));
    list.append(blockOf({"/c"}));
    list.append(blockOf({"/d", "/e", "/f"}));
    const std::vector<std::string> expected = {"/a", "/b", "/c", "/d", "/e", "/f"};
    EXPECT_EQ(list.size(), expected.size());
    EXPECT_EQ(list.blocks().size(), 3u);
    EXPECT_EQ(pathsOf(list), expected);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(list[i].path, expected[i]) << i;

    std::vector<BinaryHit> plain;
    for (const auto& path : expected) plain.push_back(hitAt(path));
    EXPECT_EQ(list, HitList(plain));
    EXPECT_EQ(list, plain);
    plain.back().size = 9;
    EXPECT_NE(list, HitList(plain));
    EXPECT_TRUE(HitList().empty());
    EXPECT_EQ(HitList().begin(), HitList().end());
}

// Given a copy taken for a save, we should keep it as it was while the list grows.
TEST(HitList, GivenACopyWeShouldKeepItAsItWasWhenTheListGrows) {
    HitList list;
    list.append(blockOf({"/a"}));
    const HitList saved = list;
    list.append(blockOf({"/b"}));
    EXPECT_EQ(pathsOf(saved), std::vector<std::string>{"/a"});
    EXPECT_EQ(pathsOf(list), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(saved.blocks().front(), list.blocks().front());  // shared, not copied
}

// Given a row filled from the list's blocks, we should still read its hits after the list that
// held them has gone, and compare them by value with hits stored anywhere else.
TEST(RowHits, GivenTheListGoneWeShouldStillReadTheRowsHits) {
    RowHits row;
    {
        HitList list;
        list.append(blockOf({"/r/a", "/s/x", "/r/b"}));
        list.append(blockOf({"/r/c"}));
        const auto& first = *list.blocks()[0];
        const auto& second = *list.blocks()[1];
        const BinaryHit* fromFirst[] = {&first[0], &first[2]};
        const BinaryHit* fromSecond[] = {&second[0]};
        row.append(list.blocks()[0], fromFirst);
        row.append(list.blocks()[1], fromSecond);
    }
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[1].path, "/r/b");
    EXPECT_EQ(row.back().path, "/r/c");
    EXPECT_EQ(row, (std::vector<BinaryHit>{hitAt("/r/a"), hitAt("/r/b"), hitAt("/r/c")}));
    EXPECT_EQ(row, RowHits({hitAt("/r/a"), hitAt("/r/b"), hitAt("/r/c")}));
    EXPECT_NE(row, RowHits({hitAt("/r/b"), hitAt("/r/a"), hitAt("/r/c")}));
    RowHits grown = row;
    grown.push_back(hitAt("/r/d"));
    EXPECT_EQ(row.size(), 3u);
    EXPECT_EQ(grown.back().path, "/r/d");
}

// Given appends of every form (one hit, a few, a list taken over, from one block or several),
// we should read the hits in order, in the row, in a copy that outlives it and after the blocks'
// list has gone; a row moved away from holds none.
TEST(RowHits, GivenAnyMixOfAppendsWeShouldReadEveryHitInOrder) {
    struct Append {
        std::size_t block;
        std::vector<std::size_t> hits;
        bool takenOver = false;  // through the list-taking append
    };
    struct Case {
        const char* name;
        std::vector<Append> appends;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"one hit", {{0, {1}}}, {"/a1"}},
        {"one hit taken over", {{0, {1}, true}}, {"/a1"}},
        {"one, then one of the same block", {{0, {0}}, {0, {2}}}, {"/a0", "/a2"}},
        {"one, then one of another block", {{0, {2}}, {1, {0}}}, {"/a2", "/b0"}},
        {"a list taken over, then one more",
         {{0, {0, 1}, true}, {1, {1}, true}},
         {"/a0", "/a1", "/b1"}},
        {"one, then a list of the same block",
         {{1, {0}}, {1, {1, 0}, true}},
         {"/b0", "/b1", "/b0"}},
        {"nothing, then one", {{0, {}}, {1, {1}}}, {"/b1"}},
    };
    for (const auto& c : cases) {
        RowHits row;
        {
            HitList list;
            list.append(blockOf({"/a0", "/a1", "/a2"}));
            list.append(blockOf({"/b0", "/b1"}));
            for (const auto& append : c.appends) {
                const auto& block = list.blocks()[append.block];
                std::vector<const BinaryHit*> hits;
                for (const auto index : append.hits) hits.push_back(&(*block)[index]);
                if (append.takenOver)
                    row.append(block, std::move(hits));
                else
                    row.append(block, std::span<const BinaryHit* const>(hits));
            }
        }
        std::vector<BinaryHit> expected;
        for (const auto& path : c.expected) expected.push_back(hitAt(path));
        EXPECT_EQ(row, expected) << c.name;
        ASSERT_EQ(row.size(), expected.size()) << c.name;
        EXPECT_EQ(row.front(), expected.front()) << c.name;
        EXPECT_EQ(row.back(), expected.back()) << c.name;
        std::optional<RowHits> copy;
        {
            const RowHits original = row;
            copy = original;
        }
        EXPECT_EQ(*copy, expected) << c.name;
        RowHits moved = std::move(row);
        EXPECT_EQ(moved, expected) << c.name;
        EXPECT_TRUE(row.empty()) << c.name;  // NOLINT(bugprone-use-after-move)
        EXPECT_EQ(row.begin(), row.end()) << c.name;
    }
}

}  // namespace
}  // namespace morvane
