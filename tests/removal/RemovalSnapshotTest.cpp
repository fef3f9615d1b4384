#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "removal/RemovalSnapshot.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t x86_64 = 0x01000007;
constexpr std::uint32_t arm64 = 0x0100000C;

// A bundle of two programs and a plain file, read when the sheet opened and changed before the
// move in one way each.
TEST(RemovalSnapshotTest, GivenABundleChangedAfterTheSheetOpenedWeShouldNotMoveIt) {
    struct Case {
        const char* name;
        std::function<void(const test::TempDir&)> change;
        MoveCheck expected;
    };
    const Case cases[] = {
        {"unchanged", [](const test::TempDir&) {}, MoveCheck::unchanged},
        {"plain file edited",
         [](const test::TempDir& d) { d.write("Foo.app/Contents/Info.plist", "yy"); },
         MoveCheck::unchanged},
        {"program rewritten with arm64",
         [](const test::TempDir& d) {
             d.write("Foo.app/Contents/MacOS/Foo", test::thinMachO(arm64));
         },
         MoveCheck::changed},
        {"program grown",
         [](const test::TempDir& d) {
             d.write("Foo.app/Contents/MacOS/Foo", test::thinMachO(x86_64) + "more");
         },
         MoveCheck::changed},
        {"program touched",
         [](const test::TempDir& d) {
             fs::last_write_time(
                 d / "Foo.app/Contents/MacOS/Foo",
                 fs::last_write_time(d / "Foo.app/Contents/MacOS/Foo") - std::chrono::hours(1));
         },
         MoveCheck::changed},
        {"program added",
         [](const test::TempDir& d) {
             d.write("Foo.app/Contents/MacOS/New", test::thinMachO(x86_64));
         },
         MoveCheck::changed},
        {"program removed",
         [](const test::TempDir& d) { fs::remove(d / "Foo.app/Contents/Helpers/tool"); },
         MoveCheck::changed},
        {"bundle replaced by a copy",
         [](const test::TempDir& d) {
             fs::copy(d / "Foo.app", d / "Copy.app", fs::copy_options::recursive);
             fs::remove_all(d / "Foo.app");
             fs::rename(d / "Copy.app", d / "Foo.app");
         },
         MoveCheck::changed},
        {"bundle gone", [](const test::TempDir& d) { fs::remove_all(d / "Foo.app"); },
         MoveCheck::changed},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        dir.write("Foo.app/Contents/MacOS/Foo", test::thinMachO(x86_64));
        dir.write("Foo.app/Contents/Helpers/tool", test::thinMachO(x86_64));
        dir.write("Foo.app/Contents/Info.plist", "x");
        const std::string root = dir / "Foo.app";
        BundleGroup group;
        group.root = root;
        const RemovalSnapshot snapshot{readRootsOnDisk({group}), {}};
        ASSERT_EQ(snapshot.roots.at(root).machOFiles.size(), 2u) << c.name;

        c.change(dir);

        EXPECT_EQ(checkRootBeforeMove(ItemInFolder(root), snapshot).result, c.expected) << c.name;
    }
}

TEST(RemovalSnapshotTest, GivenARootTheSheetNeverShowedOrOneHoldingArm64WeShouldNotMoveIt) {
    test::TempDir dir;
    dir.write("Uni.app/Contents/MacOS/Uni", test::thinMachO(arm64));
    const std::string uni = dir / "Uni.app";
    BundleGroup group;
    group.root = uni;
    const RemovalSnapshot snapshot{readRootsOnDisk({group}), {}};
    EXPECT_TRUE(snapshot.roots.at(uni).holdsArm64());
    EXPECT_EQ(checkRootBeforeMove(ItemInFolder(uni), snapshot).result, MoveCheck::changed);
    dir.write("Other.app/Contents/MacOS/O", test::thinMachO(x86_64));
    EXPECT_EQ(checkRootBeforeMove(ItemInFolder(dir / "Other.app"), snapshot).result,
              MoveCheck::changed);
    EXPECT_EQ(checkRootBeforeMove(ItemInFolder("/usr/bin/env"), snapshot).result,
              MoveCheck::protectedAtMove);
}

// Folders below a link are the link's target's, not the bundle's: the walk does not follow it.
TEST(RemovalSnapshotTest, GivenALinkInsideABundleWeShouldNotReadWhatItNames) {
    test::TempDir dir;
    dir.write("elsewhere/native", test::thinMachO(arm64));
    dir.write("Foo.app/Contents/MacOS/Foo", test::thinMachO(x86_64));
    fs::create_directory_symlink(dir / "elsewhere", dir / "Foo.app/Contents/Linked");
    const RootOnDisk onDisk = readRootOnDisk(dir / "Foo.app");
    ASSERT_EQ(onDisk.machOFiles.size(), 1u);
    EXPECT_EQ(onDisk.machOFiles[0].path, dir / "Foo.app/Contents/MacOS/Foo");
    EXPECT_FALSE(onDisk.holdsArm64());
}

TEST(RemovalSnapshotTest, GivenALeftoverReplacedAfterTheSheetOpenedWeShouldNotMoveIt) {
    test::TempDir dir;
    const std::string kept = dir.write("Caches/kept", "x");
    const std::string replaced = dir.write("Caches/replaced", "x");
    const std::string gone = dir.write("Caches/gone", "x");
    const RemovalSnapshot snapshot{{}, leftoverIdentities({{kept}, {replaced}, {gone}})};
    dir.write("Caches/replacement", "y");
    fs::rename(dir / "Caches/replacement", replaced);
    fs::remove(gone);

    EXPECT_EQ(checkLeftoverBeforeMove(ItemInFolder(kept), snapshot), MoveCheck::unchanged);
    EXPECT_EQ(checkLeftoverBeforeMove(ItemInFolder(replaced), snapshot), MoveCheck::changed);
    EXPECT_EQ(checkLeftoverBeforeMove(ItemInFolder(gone), snapshot), MoveCheck::changed);
    EXPECT_EQ(checkLeftoverBeforeMove(ItemInFolder(dir / "Caches/never shown"), snapshot),
              MoveCheck::changed);
}

}  // namespace
}  // namespace morvane
