#include <gtest/gtest.h>

#include <filesystem>

#include "removal/TrashMoves.hpp"
#include "support/FolderTrash.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/TempDir.hpp"
#include "support/TrashingScanner.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

BinaryHit hit(std::string path) {
    BinaryHit h;
    h.path = std::move(path);
    h.archs = {"x86_64"};
    return h;
}

BundleGroup group(std::string root, Fix fix = Fix::manual) {
    BundleGroup g;
    g.root = std::move(root);
    g.fix = fix;
    return g;
}

std::vector<std::string> pathsOf(const std::vector<BinaryHit>& hits) {
    std::vector<std::string> paths;
    for (const auto& h : hits) paths.push_back(h.path);
    return paths;
}

TEST(TrashMoves, GivenAPathWeShouldTellWhetherItIsAtOrUnderAnother) {
    struct Case {
        const char* path;
        const char* top;
        bool under;
    };
    const Case cases[] = {
        {"/A/Foo.app", "/A/Foo.app", true},
        {"/A/Foo.app/Contents/MacOS/Foo", "/A/Foo.app", true},
        {"/A/Foo.app2/Contents/MacOS/Foo", "/A/Foo.app", false},
        {"/A/Foo.ap", "/A/Foo.app", false},
        {"/A", "/A/Foo.app", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isAtOrUnder(c.path, c.top), c.under) << c.path;
        EXPECT_EQ(MovedPaths({"/Z/other", c.top, "/A/F"}).covers(c.path), c.under) << c.path;
    }
}

TEST(TrashMoves, GivenMovedRootsWeShouldDropTheirHitsAndKeepTheOthersInOrder) {
    const std::vector<BinaryHit> hits = {hit("/B/tool"), hit("/A/Foo.app/Contents/MacOS/Foo"),
                                         hit("/A/Foo.app2/bin"), hit("/A/Foo.app"),
                                         hit("/C/lib.dylib")};
    EXPECT_EQ(withoutHitsUnder(hits, {"/A/Foo.app", "/C/lib.dylib"}),
              (std::vector<BinaryHit>{hit("/B/tool"), hit("/A/Foo.app2/bin")}));
    EXPECT_EQ(withoutHitsUnder(hits, {}), hits);
}

// Only the blocks that lose a hit are copied; the others stay shared with the list they came from.
TEST(TrashMoves, GivenBlocksOfHitsWeShouldCopyOnlyTheBlocksThatLoseOne) {
    HitList hits;
    hits.append(std::make_shared<HitBlock>(HitBlock{hit("/A/one"), hit("/A/two")}));
    hits.append(std::make_shared<HitBlock>(HitBlock{hit("/B/Foo.app/x"), hit("/B/three")}));
    hits.append(std::make_shared<HitBlock>(HitBlock{hit("/B/Foo.app/y")}));

    const HitList kept = withoutHitsUnder(hits, {"/B/Foo.app"});

    EXPECT_EQ(kept, (std::vector<BinaryHit>{hit("/A/one"), hit("/A/two"), hit("/B/three")}));
    ASSERT_EQ(kept.blocks().size(), 2u) << "a block left empty is dropped";
    EXPECT_EQ(kept.blocks()[0], hits.blocks()[0]);
    EXPECT_NE(kept.blocks()[1], hits.blocks()[1]);
}

class TrashMovesOnDisk : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::FolderTrash trash{dir.path() / "Trash"};

    std::string app(const std::string& name) {
        dir.write("Applications/" + name + "/Contents/MacOS/bin", "x");
        return dir / ("Applications/" + name);
    }
};

TEST_F(TrashMovesOnDisk, GivenMixedGroupsWeShouldMoveOnlyDeletableOnesAndKeepTheFirstFailure) {
    const std::string movable = app("Movable.app");
    const std::string missing = dir / "Applications/Missing.app";
    const std::string notAFolder = dir.write("Applications/file", "x") + "/Inner.app";
    const std::string signedByApple = app("Signed.app");
    const std::string keep = app("Universal.app");
    const std::string unselected = app("Unselected.app");
    const std::vector<BundleGroup> groups = {
        group(missing),       group("/usr/bin/tool"), group(movable),   group(notAFolder),
        group(signedByApple), group(keep, Fix::keep), group(unselected)};
    const SignatureMap signatures = {{signedByApple, {true, "Apple"}}};

    const auto roots = deletableRoots(
        groups, {movable, missing, notAFolder, signedByApple, keep, "/usr/bin/tool"}, signatures);
    EXPECT_EQ(roots, (std::vector<std::string>{missing, movable, notAFolder}));
    const auto moves = moveRoots(roots, trash);

    EXPECT_EQ(moves.moved, (std::vector<std::string>{movable}));
    EXPECT_EQ(moves.message, std::optional<std::string>("No such file or directory"));
    EXPECT_EQ(trash.requests(), (std::vector<std::string>{missing, movable, notAFolder}));
    EXPECT_FALSE(fs::exists(movable));
    EXPECT_TRUE(fs::exists(trash.folder() / "Movable.app/Contents/MacOS/bin"));
    EXPECT_TRUE(fs::exists(signedByApple));
    EXPECT_TRUE(fs::exists(keep));
    EXPECT_TRUE(fs::exists(unselected));
}

TEST_F(TrashMovesOnDisk, GivenTheScannerOperationsWeShouldChangeHitsOnlyForSuccessfulMoves) {
    const std::string movable = app("Movable.app");
    const std::string missing = dir / "Applications/Missing.app";
    const std::string protectedTool = "/usr/bin/tool";
    test::ManualMainQueue queue;
    test::TrashingScanner scanner(trash, queue,
                                  {hit(movable + "/Contents/MacOS/bin"),
                                   hit(missing + "/Contents/MacOS/m"), hit(protectedTool)},
                                  {group(movable), group(missing), group(protectedTool)});
    auto moveAndWait = [&](const std::set<std::string>& roots) {
        std::optional<std::string> message;
        bool done = false;
        scanner.trashInBackground(
            [&message, roots = scanner.deletableRoots(roots)](Trash& trash) {
                auto moves = moveRoots(roots, trash);
                message = moves.message;
                return moves.moved;
            },
            [&done] { done = true; });
        while (!done) queue.runNextWhenPosted();
        return message;
    };

    EXPECT_EQ(moveAndWait({movable, missing, protectedTool}),
              std::optional<std::string>("No such file or directory"));
    EXPECT_EQ(pathsOf(scanner.hits()),
              (std::vector<std::string>{missing + "/Contents/MacOS/m", protectedTool}));
    EXPECT_EQ(scanner.saves(), 1);

    // Nothing moved: nothing changes.
    EXPECT_EQ(moveAndWait({protectedTool}), std::nullopt);
    EXPECT_EQ(moveAndWait({missing}), std::optional<std::string>("No such file or directory"));
    EXPECT_EQ(scanner.hits().size(), 2u);
    EXPECT_EQ(scanner.saves(), 1);
}

}  // namespace
}  // namespace morvane
