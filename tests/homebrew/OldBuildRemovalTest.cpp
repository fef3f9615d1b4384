#include <gtest/gtest.h>

#include <filesystem>

#include "homebrew/OldBuildRemoval.hpp"
#include "support/FolderTrash.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/ScriptedAuthenticator.hpp"
#include "support/TempDir.hpp"
#include "support/TrashingScanner.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

BinaryHit hit(std::string path) {
    BinaryHit h;
    h.path = std::move(path);
    return h;
}

BundleGroup group(std::string root) {
    BundleGroup g;
    g.root = std::move(root);
    g.fix = Fix::homebrew;
    return g;
}

TEST(OldBuildRemoval, GivenACountWeShouldUseThePluralForEveryCountButOne) {
    EXPECT_EQ(cleanedLine(0), "\nCleaned 0 dead symlinks. You can close this.");
    EXPECT_EQ(cleanedLine(1), "\nCleaned 1 dead symlink. You can close this.");
    EXPECT_EQ(cleanedLine(2), "\nCleaned 2 dead symlinks. You can close this.");
}

class OldBuildRemovalTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::FolderTrash trash{dir.path() / "Trash"};
    test::ManualMainQueue queue;
    std::string keg = dir / "usr/local/Cellar/wget";
    std::string binary = dir.write("usr/local/Cellar/wget/1.21.4/bin/wget", "x");
    std::string linkPath = dir / "usr/local/bin/wget";
    test::TrashingScanner scanner{
        trash, queue, {hit(binary), hit(dir / "usr/local/bin/other")}, {group(binary)}};
    std::string log = "$ arch -arm64 brew reinstall wget\n";

    void SetUp() override {
        fs::create_directories(dir.path() / "usr/local/bin");
        fs::create_symlink("../Cellar/wget/1.21.4/bin/wget", linkPath);
    }
    // The move and the sweep run on a thread of their own; the log line comes through the queue.
    void waitForLogLine() {
        const std::string before = log;
        while (log == before) queue.runNextWhenPosted();
    }
    OldBuildRemoval removal(Authenticator& authenticator) {
        return OldBuildRemoval(scanner, authenticator, queue,
                               [this](const std::string& text) { log += text; });
    }
};

TEST_F(OldBuildRemovalTest, GivenNoDeviceOwnerPolicyWeShouldTrashTheKegAndSweepItsLinks) {
    UnavailableAuthenticator authenticator;
    auto kept = removal(authenticator);
    kept.confirmTrashOldBuild(keg);
    waitForLogLine();

    EXPECT_EQ(log, "$ arch -arm64 brew reinstall wget\n\nMoved " + keg +
                       " to Trash.\nCleaned 1 dead symlink. You can close this.");
    EXPECT_FALSE(fs::exists(keg));
    EXPECT_TRUE(fs::exists(trash.folder() / "wget/1.21.4/bin/wget"));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(linkPath)));
    EXPECT_EQ(scanner.hits().size(), 1u);
    EXPECT_TRUE(scanner.groups().empty());
}

TEST_F(OldBuildRemovalTest, GivenAKegThatIsGoneWeShouldLogTheFailureAndSweepNothing) {
    fs::remove_all(keg);
    UnavailableAuthenticator authenticator;
    auto kept = removal(authenticator);
    kept.confirmTrashOldBuild(keg);
    waitForLogLine();

    EXPECT_EQ(log, "$ arch -arm64 brew reinstall wget\n\nTrash failed: No such file or directory");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(linkPath)));
    EXPECT_EQ(scanner.saves(), 0);
}

TEST_F(OldBuildRemovalTest, GivenAPromptWeShouldActOnlyOnAConfirmedReplyOnTheMainQueue) {
    for (const bool confirms : {false, true}) {
        test::ScriptedAuthenticator authenticator(true, confirms);
        const std::string before = log;
        removal(authenticator).confirmTrashOldBuild(keg);
        authenticator.finishReplies();
        EXPECT_TRUE(fs::exists(keg));
        EXPECT_EQ(authenticator.reasons(),
                  (std::vector<std::string>{"confirm removing the old Intel build"}));
        // The removal object above is gone already, so a confirmed reply is dropped.
        EXPECT_EQ(queue.drain(), 1);
        EXPECT_TRUE(fs::exists(keg));
        EXPECT_EQ(log, before);
    }

    test::ScriptedAuthenticator authenticator(true, true);
    auto kept = removal(authenticator);
    kept.confirmTrashOldBuild(keg);
    authenticator.finishReplies();
    EXPECT_TRUE(fs::exists(keg));
    EXPECT_TRUE(queue.runOne());
    waitForLogLine();
    EXPECT_FALSE(fs::exists(keg));
    EXPECT_TRUE(log.ends_with("Cleaned 1 dead symlink. You can close this."));
}

TEST_F(OldBuildRemovalTest, GivenAKegInTheNativePrefixWeShouldNeverRemoveIt) {
    UnavailableAuthenticator authenticator;
    removal(authenticator).confirmTrashOldBuild("/opt/homebrew/Cellar/wget");
    EXPECT_TRUE(trash.requests().empty());
    EXPECT_EQ(log, "$ arch -arm64 brew reinstall wget\n");
}

}  // namespace
}  // namespace morvane
