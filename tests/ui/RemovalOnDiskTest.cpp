#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>

#include "platform/PkexecRunner.hpp"
#include "removal/MoveFailureAlert.hpp"
#include "removal/MoveProtection.hpp"
#include "removal/TrashMoves.hpp"
#include "support/ExecutableScript.hpp"
#include "support/ScopedVariable.hpp"
#include "support/TrashRecord.hpp"
#include "ui/QtTrash.hpp"
#include "view/ContentViewFixture.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t x86_64 = 0x01000007;
constexpr std::uint32_t arm64 = 0x0100000C;

// The window's own Trash for what lies in the test's folder; anything else is only recorded, so a
// fault can never move a file of the machine running the tests (they run as root).
class GuardedTrash final : public Trash {
  public:
    GuardedTrash(Trash& real, std::string folder) : real_(real), folder_(std::move(folder)) {}
    [[nodiscard]] std::optional<TrashFailure> moveItemToTrash(const ItemInFolder& item) override {
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(item.path());
        }
        if (!isAtOrUnder(item.path(), folder_)) return TrashFailure{"outside the test's folder"};
        return real_.moveItemToTrash(item);
    }
    [[nodiscard]] std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    Trash& real_;
    std::string folder_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

// Removal judged on the disk at the moment of the move, through the real window over real files,
// moving into the freedesktop.org Trash of a data folder inside the test's folder.
class RemovalOnDiskTest : public test::ContentViewFixture {
  protected:
    test::ScopedVariable homeVariable{"HOME", home};
    test::ScopedVariable dataHome{"XDG_DATA_HOME", dir / "data"};
    QtTrash realTrash;
    GuardedTrash guarded{realTrash, dir.path().string()};
    std::string foo = dir / "Applications/Foo.app";
    std::string loginItems = foo + "/Contents/Library/LoginItems";
    std::string helper = loginItems + "/Helper.app/Contents/MacOS/Helper";

    void SetUp() override {
        ContentViewFixture::SetUp();
        trashUsed = &guarded;
        fs::remove(cacheFile);
    }

    void writeCache(const std::vector<BinaryHit>& hits, const std::string& file) {
        ScanFile cache;
        cache.version = currentCacheVersion;
        cache.hits = hits;
        dir.write(relative(file), encodeScanFile(cache));
    }
    // A universal application whose x86_64 login-item helper is what a scan of part of it found.
    void writeFooOnDisk() {
        dir.write(relative(foo + "/Contents/MacOS/Foo"), test::thinMachO(arm64));
        dir.write(relative(helper), test::thinMachO(x86_64));
    }
    void waitForScan(ContentView& view) {
        while (view.scanner().scanning() || view.scanner().preparing()) queue.runNextWhenPosted();
        queue.drain();
    }
    // Selects the rows, opens the sheet and waits for what it reads; false when no sheet opened.
    bool openSheet(ContentView& view, std::set<std::string> roots) {
        view.setSelection(std::move(roots));
        view.removeSelected();
        if (!view.showDeleteConfirm()) return false;
        view.deleteSheetAppeared();
        while (view.searchingLeftovers()) queue.runNextWhenPosted();
        queue.drain();
        return true;
    }
    void confirm(ContentView& view) {
        view.confirmRemoval();
        while (view.removing()) queue.runNextWhenPosted();
        queue.drain();
    }
};

TEST_F(RemovalOnDiskTest, GivenAScanOfAFolderInsideAUniversalBundleWeShouldKeepTheBundle) {
    writeFooOnDisk();
    folderPicker.answer = loginItems;
    auto view = makeView();
    view->chooseFolder();
    view->scan();
    waitForScan(*view);
    ASSERT_EQ(roots(view->scanner().groups()), (std::vector<std::string>{foo}));
    EXPECT_EQ(groupOf(*view, foo).fix, Fix::manual) << "all the scan saw is the helper";
    view->scanner().waitUntilSaved();
    const std::string cacheBefore = test::contentOf(cacheFile);

    ASSERT_TRUE(openSheet(*view, {foo}));

    EXPECT_EQ(groupOf(*view, foo).fix, Fix::keep);
    EXPECT_TRUE(groupOf(*view, foo).hasArm64);
    EXPECT_TRUE(view->deletableSelection().empty());
    EXPECT_EQ(view->scanner().allHits().size(), 1u) << "the row's hits stay the scan's";
    view->scanner().waitUntilSaved();
    EXPECT_EQ(test::contentOf(cacheFile), cacheBefore);
    confirm(*view);
    EXPECT_TRUE(guarded.requests().empty());
    EXPECT_TRUE(fs::exists(foo + "/Contents/MacOS/Foo"));
}

// What the disk holds when the sheet opens decides, whatever the record says.
TEST_F(RemovalOnDiskTest, GivenARecordOlderThanTheDiskWeShouldJudgeTheDiskAtTheSheet) {
    struct Case {
        const char* name;
        std::vector<BinaryHit> recorded;
        std::string root;
    };
    const Case cases[] = {
        // A stopped scan that reached the helper before the main program recorded only it.
        {"stopped scan inside a universal bundle", {hit(helper, {"x86_64"})}, foo},
        // Alpha.app was recorded x86_64-only and has since been updated to a universal build.
        {"application updated after the cache",
         {hit(alpha + "/Contents/MacOS/Alpha", {"x86_64"})},
         alpha},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFooOnDisk();
        dir.write(relative(alpha + "/Contents/MacOS/Alpha"), test::thinMachO(arm64));
        writeCache(c.recorded, cacheFile);
        auto view = makeView();
        queue.drain();
        ASSERT_EQ(groupOf(*view, c.root).fix, Fix::manual);

        ASSERT_TRUE(openSheet(*view, {c.root}));
        confirm(*view);

        EXPECT_EQ(groupOf(*view, c.root).fix, Fix::keep);
        EXPECT_TRUE(guarded.requests().empty());
        EXPECT_TRUE(fs::exists(c.root));
    }
}

TEST_F(RemovalOnDiskTest, GivenAnApplicationUpdatedWhileTheSheetIsOpenWeShouldLeaveItAndSaySo) {
    const std::string program =
        dir.write(relative(alpha + "/Contents/MacOS/Alpha"), test::thinMachO(x86_64));
    writeCache({hit(program, {"x86_64"})}, cacheFile);
    auto view = makeView();
    ASSERT_TRUE(openSheet(*view, {alpha}));
    ASSERT_EQ(view->deletableSelection().size(), 1u);

    // The update moves a new build into place.
    dir.write("update/Alpha", test::thinMachO(arm64));
    fs::rename(dir / "update/Alpha", program);
    confirm(*view);

    EXPECT_TRUE(guarded.requests().empty());
    EXPECT_TRUE(fs::exists(program));
    EXPECT_EQ(view->alert(), changedSinceScanLine(alpha));
    EXPECT_EQ(groupOf(*view, alpha).fix, Fix::keep) << "its row was read again";
}

// A relative hit would be taken against the program's working folder; unclean spellings escape
// the text tests. Both are dropped as the cache loads, from our cache or the predecessor's.
TEST_F(RemovalOnDiskTest, GivenRelativeOrUncleanCachePathsWeShouldNeverMakeRowsOfThem) {
    const std::string documents = dir.makeDir("work/Documents");
    const fs::path workingFolder = fs::current_path();
    fs::current_path(dir / "work");
    const std::vector<BinaryHit> recorded = {
        hit("Documents", {"x86_64"}),   hit("/usr/local/../bin/X", {"x86_64"}),
        hit("//usr/bin/X", {"x86_64"}), hit("/usr/./bin/X", {"x86_64"}),
        hit("/usr//bin/X", {"x86_64"}), hit(wget, {"x86_64"}),
    };
    for (const bool migrated : {false, true}) {
        SCOPED_TRACE(migrated ? "through the migration" : "our own cache");
        fs::remove(cacheFile);
        const std::string predecessorFile = dir / "Quillfen/last-scan.json";
        writeCache(recorded, migrated ? predecessorFile : cacheFile);
        test::InMemoryPreferences standard;
        auto view = migrated
                        ? makeView(MigrationInputs{standard, nullptr, predecessorFile, cacheFile})
                        : makeView();
        queue.drain();

        EXPECT_EQ(roots(view->scanner().groups()), (std::vector<std::string>{wget}));
        EXPECT_FALSE(openSheet(*view, {"Documents", "/usr/local/../bin/X"}));
        EXPECT_TRUE(fs::exists(documents));
    }
    fs::current_path(workingFolder);
    EXPECT_TRUE(guarded.requests().empty());
}

// Spellings that are clean and pass the table's text test, yet name a protected folder: they are
// never handed to the Trash.
TEST_F(RemovalOnDiskTest, GivenProtectedPathsInOtherSpellingsWeShouldRefuseThemAtTheMove) {
    fs::create_directory_symlink("/usr/bin", dir / "linked-bin");
    const std::string upperCase = "/USR/BIN/X";
    const std::string throughLink = dir / "linked-bin/X";
    writeCache({hit(upperCase, {"x86_64"}), hit(throughLink, {"x86_64"})}, cacheFile);
    auto view = makeView();
    queue.drain();

    ASSERT_TRUE(openSheet(*view, {upperCase, throughLink}));
    ASSERT_EQ(view->deletableSelection().size(), 2u) << "the table's text test lets them through";
    confirm(*view);

    EXPECT_TRUE(guarded.requests().empty());
    EXPECT_EQ(view->alert(), notMovedLine(upperCase, protectedAtMoveReason) + "\n" +
                                 notMovedLine(throughLink, protectedAtMoveReason));
}

// Every item of one removal, by each of the three record writers: the application and its user
// leftover through the window's Trash, the system leftovers through the administrator step (run
// here with the user's own rights), one of them with a name too long for its record.
TEST_F(RemovalOnDiskTest, GivenOddAndLongNamesWeShouldMoveEachAndRecordItsPathExactly) {
    const std::string odd = dir / "Applications/Odd 50%41 #1 \xff.app";
    dir.write(relative(odd + "/Contents/MacOS/Odd"), test::thinMachO(x86_64));
    writeCache({hit(odd + "/Contents/MacOS/Odd", {"x86_64"})}, cacheFile);
    bundleInfo.identifiers[odd] = "com.example.odd";
    const std::string byHost =
        dir.write("home/Library/Preferences/ByHost/com.example.odd.50% #\xff.plist", "u");
    const std::string daemon =
        dir.write("SystemLibrary/LaunchDaemons/com.example.odd.100% #.plist", "d");
    const std::string longName = "com.example.odd." + std::string(233, 'l') + ".plist";
    ASSERT_EQ(longName.size(), 255u);
    const std::string longDaemon = dir.write("SystemLibrary/LaunchDaemons/" + longName, "l");
    PkexecRunner granting(test::writeExecutableScript(dir, "bin/grant", "exec \"$@\"\n"));
    adminRunnerUsed = &granting;
    adminDataHome = dir / "data";
    auto view = makeView();
    queue.drain();

    ASSERT_TRUE(openSheet(*view, {odd}));
    std::set<std::string> found;
    for (const auto& leftover : view->leftovers()) found.insert(leftover.path);
    ASSERT_EQ(found, (std::set<std::string>{byHost, daemon, longDaemon}));
    confirm(*view);
    view.reset();  // waits for the administrator step
    queue.drain();

    std::set<std::string> recorded;
    for (const auto& entry : fs::directory_iterator(dir / "data/Trash/info")) {
        const auto path = test::decodedTrashPath(test::contentOf(entry.path().string()));
        ASSERT_TRUE(path) << entry.path();
        recorded.insert(*path);
        EXPECT_LE(entry.path().filename().string().size(), 255u);
    }
    EXPECT_EQ(recorded, (std::set<std::string>{odd, byHost, daemon, longDaemon}));
    for (const auto& moved : recorded) EXPECT_FALSE(fs::exists(moved)) << moved;
    EXPECT_EQ(test::contentOf(
                  dir / ("data/Trash/files/com.example.odd." + std::string(223, 'l') + ".plist")),
              "l");
}

// bin/sub leads elsewhere, so bin/wget-live -> sub/../../Cellar/wget/1.21.4/bin/wget reads as a
// path into the keg but really leads to another copy: it stays. bin/wget really led into the keg.
TEST_F(RemovalOnDiskTest, GivenALinkThroughALinkedFolderWeShouldKeepItWhenTheKegGoes) {
    writeCache({hit(wget, {"x86_64"})}, cacheFile);
    test::writeExecutableScript(dir, "usr/bin/arch", "shift\nexec \"$@\"\n");
    test::writeExecutableScript(dir, "opt/homebrew/bin/brew", "exit 0\n");
    dir.write("elsewhere/Cellar/wget/1.21.4/bin/wget", "live");
    fs::create_directories(dir / "elsewhere/a/b");
    const std::string bin = dir.makeDir("usr/local/bin");
    fs::create_directory_symlink(dir / "elsewhere/a/b", bin + "/sub");
    fs::create_symlink("sub/../../Cellar/wget/1.21.4/bin/wget", bin + "/wget-live");
    fs::create_symlink("../Cellar/wget/1.21.4/bin/wget", bin + "/wget");
    auto view = makeView();
    queue.drain();
    view->reinstall(groupOf(*view, wget));
    view->runReinstall();
    while (view->updating()) queue.runNextWhenPosted();

    view->trashOldBuild();
    while (view->updateLog().find("\nCleaned ") == std::string::npos) queue.runNextWhenPosted();

    EXPECT_FALSE(fs::exists(dir / "usr/local/Cellar/wget"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(bin + "/wget")));
    EXPECT_EQ(test::contentOf(bin + "/wget-live"), "live");
    EXPECT_TRUE(view->updateLog().ends_with("\nCleaned 1 dead symlink. You can close this."))
        << view->updateLog();
}

}  // namespace
}  // namespace morvane
