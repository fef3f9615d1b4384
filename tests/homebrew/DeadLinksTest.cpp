#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "homebrew/DeadLinks.hpp"
#include "support/FdTree.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

bool isLink(const fs::path& path) { return fs::is_symlink(fs::symlink_status(path)); }

// A Homebrew prefix inside a temporary folder with a wget keg, which `sweep` moves away between
// noting the links into it and deleting those that then dangle, as the removal does.
class DeadLinksTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    fs::path prefix = dir.path() / "usr/local";
    std::string keg = (prefix / "Cellar/wget").string();

    int sweep(bool kegMoves = true) {
        fs::create_directories(keg);
        const auto links = linksIntoKeg(keg);
        if (kegMoves) fs::rename(keg, dir.makeDir("Trash") + "/wget");
        return removeDanglingLinks(links);
    }

    fs::path link(const std::string& relative, const fs::path& target) {
        const fs::path at = prefix / relative;
        fs::create_directories(at.parent_path());
        fs::create_symlink(target, at);
        return at;
    }
};

TEST_F(DeadLinksTest, GivenLinksOfEveryKindWeShouldDeleteOnlyDeadOnesIntoTheKeg) {
    dir.write("usr/local/Cellar/wget2/1.0/bin/wget2", "x");
    dir.write("usr/local/Cellar/curl/8.0/bin/curl", "x");
    dir.write("usr/local/bin/regular", "x");

    const fs::path relative = link("bin/wget", "../Cellar/wget/1.21.4/bin/wget");
    const fs::path absolute = link("sbin/wgetd", prefix / "Cellar/wget/1.21.4/sbin/wgetd");
    const fs::path versionFolder = link("opt/wget", "../Cellar/wget/1.21.4");
    const fs::path kegItself = link("opt/wget-keg", "../Cellar/wget");
    const fs::path nested =
        link("share/man/man1/wget.1", "../../../Cellar/wget/1.21.4/share/man/man1/wget.1");
    const fs::path frameworks = link("Frameworks/W.framework", "../Cellar/wget/1/W.framework");
    const fs::path dotted = link("lib/libwget.dylib", ".././Cellar//wget/1/lib/libwget.dylib");

    const fs::path otherFormula = link("bin/wget2", "../Cellar/wget2/1.0/bin/wget2");
    const fs::path deadOtherFormula = link("bin/gone2", "../Cellar/wget2/9.9/bin/gone2");
    const fs::path liveOther = link("bin/curl", "../Cellar/curl/8.0/bin/curl");
    const fs::path outOfKeg = link("include/escape.h", "../Cellar/wget/../wget2/missing.h");
    const fs::path elsewhere = link("libexec/nothing", "/nonexistent/wget");

    EXPECT_EQ(sweep(), 7);

    for (const auto& gone :
         {relative, absolute, versionFolder, kegItself, nested, frameworks, dotted})
        EXPECT_FALSE(isLink(gone)) << gone;
    for (const auto& kept : {otherFormula, deadOtherFormula, liveOther, outOfKeg, elsewhere})
        EXPECT_TRUE(isLink(kept)) << kept;
    EXPECT_TRUE(fs::exists(prefix / "bin/regular"));
    EXPECT_TRUE(fs::exists(prefix / "Cellar/wget2/1.0/bin/wget2"));
}

TEST_F(DeadLinksTest, GivenTheKegStillPresentWeShouldDeleteNoLinkIntoIt) {
    dir.write("usr/local/Cellar/wget/1.21.4/bin/wget", "x");
    const fs::path live = link("bin/wget", "../Cellar/wget/1.21.4/bin/wget");
    const fs::path deadButAnotherVersion = link("bin/wget-old", "../Cellar/wget/1.0/bin/wget");
    EXPECT_EQ(sweep(false), 1);
    EXPECT_TRUE(isLink(live));
    EXPECT_FALSE(isLink(deadButAnotherVersion));
}

TEST_F(DeadLinksTest, GivenLinkLoopsAndFolderLinksWeShouldNeitherHangNorDescend) {
    const fs::path loopA = link("bin/loop-a", "loop-b");
    const fs::path loopB = link("bin/loop-b", "loop-a");
    const fs::path selfLoop = link("share/self", ".");
    // A folder link whose contents would count if it were followed.
    dir.write("outside/tree/placeholder", "x");
    fs::create_symlink("../../Cellar/wget/1/gone", dir.path() / "outside/tree/dead");
    link("share/linked-tree", dir.path() / "outside/tree");

    EXPECT_EQ(sweep(), 0);
    EXPECT_TRUE(isLink(loopA));
    EXPECT_TRUE(isLink(loopB));
    EXPECT_TRUE(isLink(selfLoop));
    EXPECT_TRUE(isLink(dir.path() / "outside/tree/dead"));
}

TEST_F(DeadLinksTest, GivenALinkFolderThatIsItselfALinkWeShouldLeaveItAlone) {
    // /usr/local/share -> elsewhere/share: a link in there that reads "../Cellar/wget/…" resolves
    // lexically into the gone keg but really into elsewhere/Cellar, where its target still is.
    dir.write("elsewhere/Cellar/wget/1/doc", "x");
    fs::create_directories(dir.path() / "elsewhere/share");
    fs::create_symlink("../Cellar/wget/1/doc", dir.path() / "elsewhere/share/doc");
    fs::create_symlink("../Cellar/wget/1/gone", dir.path() / "elsewhere/share/dead");
    fs::create_directories(prefix);
    fs::create_directory_symlink(dir.path() / "elsewhere/share", prefix / "share");

    EXPECT_EQ(sweep(), 0);
    EXPECT_TRUE(isLink(dir.path() / "elsewhere/share/doc"));
    EXPECT_TRUE(isLink(dir.path() / "elsewhere/share/dead"));
}

// bin/sub leads elsewhere, so bin/wget -> sub/../../Cellar/wget/1.0/bin/wget reads as a path into
// the keg yet really leads to elsewhere's Cellar: a live link, which stays. A link through a
// linked folder that really leads into the keg goes.
TEST_F(DeadLinksTest, GivenLinksThroughALinkedFolderWeShouldJudgeWhereTheyReallyLead) {
    dir.write("elsewhere/Cellar/wget/1.0/bin/wget", "live");
    fs::create_directories(dir.path() / "elsewhere/a/b");
    fs::create_directories(prefix / "bin");
    fs::create_directory_symlink(dir.path() / "elsewhere/a/b", prefix / "bin/sub");
    const fs::path readsIntoKeg = link("bin/wget", "sub/../../Cellar/wget/1.0/bin/wget");
    fs::create_directory_symlink(keg, dir.path() / "elsewhere/keg");
    const fs::path reallyIntoKeg = link("bin/wget-via", dir.path() / "elsewhere/keg/1.0/bin/wget");

    EXPECT_EQ(sweep(), 1);

    EXPECT_TRUE(isLink(readsIntoKeg));
    EXPECT_EQ(test::contentOf(readsIntoKeg.string()), "live");
    EXPECT_FALSE(isLink(reallyIntoKeg));
}

TEST_F(DeadLinksTest, GivenAPathWithoutCellarOrWithoutLinkFoldersWeShouldDoNothing) {
    const fs::path dead = link("bin/wget", "../Cellar/wget/1/bin/wget");
    EXPECT_TRUE(linksIntoKeg((prefix / "wget").string()).empty());
    EXPECT_TRUE(linksIntoKeg((dir.path() / "empty/Cellar/wget").string()).empty());
    EXPECT_EQ(removeDanglingLinks({}), 0);
    EXPECT_TRUE(isLink(dead));
}

// Given a link folder whose walk runs out of descriptors in a deep subfolder (an error that is
// not about permissions), the sweep should pass over that subfolder and still delete every dead
// link beside it. Run in a child with few descriptors, so the limit is the child's alone.
TEST(DeadLinksSweep, GivenASubfolderThatCannotBeListedWeShouldGoOnWithTheRest) {
    const test::FdTempDir prefix;
    const std::string keg = prefix.path() + "/Cellar/wget";
    fs::create_directories(prefix.path() + "/bin");
    ASSERT_FALSE(test::makeDeepChain(prefix.path() + "/bin", 64, "d", "x", "x", 64).empty());
    constexpr int links = 30;
    for (int i = 0; i < links; ++i)
        fs::create_symlink(keg + "/1.0/bin/tool" + std::to_string(i),
                           prefix.path() + "/bin/tool" + std::to_string(i));
    fs::create_directories(keg);
    const pid_t child = fork();
    if (child == 0) {
        constexpr rlim_t fewDescriptors = 32;
        const rlimit limit{fewDescriptors, fewDescriptors};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(255);
        const auto noted = linksIntoKeg(keg);
        if (::rmdir(keg.c_str()) != 0) _exit(254);
        _exit(removeDanglingLinks(noted));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), links);
}

}  // namespace
}  // namespace morvane
