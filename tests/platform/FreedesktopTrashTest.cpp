/*
 * Checks that a move to the freedesktop.org Trash leaves two matching parts: the item under files
 * and a .trashinfo record under info with the same name. The fixture points a FreedesktopTrash at
 * a data folder inside a temporary folder, and the tests read the result back from disk. A move
 * first prepares the folders, then claims a name by writing its record, and only then moves the
 * item, so the tests plant obstacles before the claim or between claim and move. An error comes
 * back as text, and no value means success.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FreedesktopTrash.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::contentOf;

// "Tool\xff.app" is no UTF-8; "Tool\uFFFD.app" is what a text conversion would make of it.
constexpr const char* oddName = "Tool\xff.app";
// Both names are spelled as byte escapes, so the encoding of this source file cannot change them.
constexpr const char* lookAlike = "Tool\xef\xbf\xbd.app";

class FreedesktopTrashTest : public ::testing::Test {
  protected:
    // The order of these members matters: dataHome is built from dir, and trash from dataHome.
    test::TempDir dir;
    std::string dataHome = dir / "data";
    FreedesktopTrash trash{dataHome};

    [[nodiscard]] std::string files(const std::string& name) const {
        return trash.filesFolder() + "/" + name;
    }
    [[nodiscard]] std::string info(const std::string& name) const {
        return trash.infoFolder() + "/" + name + ".trashinfo";
    }
};

TEST(TrashInfo, GivenAPathWeShouldPercentEncodeEveryByteButTheUnreservedOnes) {
    // The space becomes %20, the lone byte FF becomes %FF, and the two bytes of ü become %C3%BC.
    // The slash stays as it is, because it separates the folders of the path.
    EXPECT_EQ(trashInfoText("/a b/Tool\xff.app/ü%~-._x", "2026-12-18T17:00:00"),
              "[Trash Info]\nPath=/a%20b/Tool%FF.app/%C3%BC%25~-._x\n"
              "DeletionDate=2026-12-18T17:00:00\n");
}

TEST_F(FreedesktopTrashTest, GivenANameThatIsNoTextWeShouldMoveThatItemAndNotItsLookAlike) {
    const std::string odd = dir.write(std::string("apps/") + oddName + "/Contents/x", "odd");
    const std::string alike = dir.write(std::string("apps/") + lookAlike + "/Contents/x", "alike");
    // The item is the folder two levels above the written file x.
    const std::string oddRoot = fs::path(odd).parent_path().parent_path().string();

    EXPECT_EQ(trash.moveToTrash(oddRoot), std::nullopt);

    EXPECT_FALSE(fs::exists(oddRoot));
    EXPECT_EQ(contentOf(alike), "alike");
    EXPECT_EQ(contentOf(files(oddName) + "/Contents/x"), "odd");
    const std::string record = contentOf(info(oddName));
    // Only the start is compared, because the deletion date is the time of the run.
    EXPECT_TRUE(record.starts_with("[Trash Info]\nPath=" + dir.path().string() +
                                   "/apps/Tool%FF.app\nDeletionDate="))
        << record;
    EXPECT_EQ(fs::status(dataHome + "/Trash").permissions() & fs::perms::all, fs::perms::owner_all);
    struct stat infoStat {};
    ASSERT_EQ(::stat(info(oddName).c_str(), &infoStat), 0);
    EXPECT_EQ(infoStat.st_mode & 0777, 0600u);
}

TEST_F(FreedesktopTrashTest, GivenTakenNamesWeShouldPickTheNextFreeOneAndReplaceNothing) {
    ASSERT_EQ(trash.prepare(), std::nullopt);
    // Three names are taken in three ways: by an item, by a record alone, and by a link that leads
    // nowhere. The first free name is therefore "tool 4".
    dir.write("data/Trash/files/tool", "in the Trash already");
    dir.write("data/Trash/info/tool 2.trashinfo", "a record without its item");
    // A check that follows links would take this name for free, since the link's target does not
    // exist.
    fs::create_symlink(dir / "elsewhere", trash.filesFolder() + "/tool 3");
    const std::string item = dir.write("bin/tool", "new");

    EXPECT_EQ(trash.moveToTrash(item), std::nullopt);

    EXPECT_EQ(contentOf(files("tool")), "in the Trash already");
    EXPECT_EQ(contentOf(info("tool 2")), "a record without its item");
    // A move through the link would have created this path.
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    EXPECT_EQ(contentOf(files("tool 4")), "new");
    EXPECT_TRUE(contentOf(info("tool 4")).find("Path=" + item + "\n") != std::string::npos);
}

TEST_F(FreedesktopTrashTest, GivenANameTakenAfterItsClaimWeShouldTakeTheNextAndReplaceNothing) {
    std::vector<std::string> claimed;
    // The callback runs after the name is claimed and before the item is moved. Its first call
    // puts a file at the claimed name, so that move has to fail and a second claim follows.
    FreedesktopTrash racedTrash(dataHome, [&](const TrashClaim& claim) {
        if (claimed.empty()) dir.write("data/Trash/files/" + claim.name, "arrived meanwhile");
        claimed.push_back(claim.name);
    });
    const std::string item = dir.write("bin/tool", "new");

    EXPECT_EQ(racedTrash.moveToTrash(item), std::nullopt);

    EXPECT_EQ(claimed, (std::vector<std::string>{"tool", "tool 2"}));
    EXPECT_EQ(contentOf(files("tool")), "arrived meanwhile");
    EXPECT_FALSE(fs::exists(info("tool"))) << "the lost claim's record is taken back";
    EXPECT_EQ(contentOf(files("tool 2")), "new");
    EXPECT_TRUE(contentOf(info("tool 2")).find("Path=" + item + "\n") != std::string::npos);
    EXPECT_FALSE(fs::exists(item));
}

TEST_F(FreedesktopTrashTest, GivenAClaimWeShouldRespectTheNamesTheCallerHoldsToo) {
    ASSERT_EQ(trash.prepare(), std::nullopt);
    // The predicate stands for names the caller has already given out. Nothing on disk holds
    // "a.plist" here, so the number can only come from the predicate.
    const auto claimed = trash.claim("/Library/LaunchDaemons/a.plist",
                                     [](std::string_view name) { return name == "a.plist"; });
    ASSERT_TRUE(claimed.claim) << claimed.error;
    EXPECT_EQ(claimed.claim->name, "a.plist 2");
    EXPECT_EQ(claimed.claim->infoFile, info("a.plist 2"));
    EXPECT_FALSE(fs::exists(files("a.plist 2"))) << "a claim moves nothing";
}

TEST_F(FreedesktopTrashTest, GivenAFailureWeShouldDescribeItAndLeaveNoRecordBehind) {
    EXPECT_EQ(trash.moveToTrash(dir / "missing"), "No such file or directory");
    EXPECT_EQ(trash.moveToTrash("relative/tool"), "No such file or directory");
    // is_empty throws on a missing folder, so this also shows that the failed moves had made the
    // info folder.
    EXPECT_TRUE(fs::is_empty(trash.infoFolder()));

    test::TempDir blocked;
    blocked.write("data", "a file where the data folder should be");
    FreedesktopTrash noTrash(blocked / "data");
    const std::string item = dir.write("bin/tool", "x");
    // The data path is a regular file, so no Trash folder can be made below it and the item has to
    // stay.
    EXPECT_EQ(noTrash.moveToTrash(item), "Not a directory");
    EXPECT_TRUE(fs::exists(item));
}

}  // namespace
}  // namespace morvane
