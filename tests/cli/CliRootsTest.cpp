// Roots as people type them: with a trailing slash, through a link, twice, one inside another,
// or a folder they may not read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "cli/ScanProcess.hpp"
#include "support/TempDir.hpp"
#include "support/UnprivilegedUser.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::thinMachO;

constexpr std::uint32_t x86_64 = 0x01000007;
constexpr int exitRootUnlisted = 3;

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

class CliRoots : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        for (const char* file :
             {"real/App.app/Contents/MacOS/App", "real/sub/tool", "real/.hidden/inner/tool",
              "real/Caches/inner/tool", "closed/tool"})
            dir.write(file, thinMachO(x86_64));
        fs::create_directory_symlink(dir / "real", dir / "link");
        ASSERT_EQ(chmod((dir / "closed").c_str(), 0), 0);
    }

    // The hits lines of the named files, each once.
    [[nodiscard]] std::vector<std::string> hitsOf(const std::vector<std::string>& files) const {
        std::vector<std::string> lines;
        for (const auto& file : files) lines.push_back("x86_64\t" + (dir / file));
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    test::TempDir dir;
    const std::vector<std::string> realFiles = {"real/App.app/Contents/MacOS/App", "real/sub/tool"};
};

struct RootsCase {
    const char* given;
    std::vector<std::string> roots;  // relative to the fixture's folder; a trailing "/" is kept
    std::vector<std::string> extraFiles;  // found besides the two the walk of real/ finds
};

// Given roots in the forms people type, each file should be listed once, under its real path.
TEST_F(CliRoots, GivenRootsAsTypedWeShouldListEveryFileOnceUnderItsRealPath) {
    const RootsCase cases[] = {
        {"a trailing slash", {"real/"}, {}},
        {"a link to a folder", {"link"}, {}},
        {"a link with a trailing slash", {"link/"}, {}},
        {"the same folder twice", {"real", "real/"}, {}},
        {"a link and its target", {"link", "real"}, {}},
        {"a subfolder after its folder", {"real", "real/sub"}, {}},
        {"a subfolder before its folder", {"link/sub", "real"}, {}},
        {"a root inside a hidden folder",
         {"real", "real/.hidden/inner"},
         {"real/.hidden/inner/tool"}},
        {"a root inside a skipped folder",
         {"real/Caches/inner", "real"},
         {"real/Caches/inner/tool"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        std::vector<std::string> args = {"--format", "hits"};
        for (const auto& root : c.roots) args.push_back(dir / root);
        const auto run = test::runScan(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        auto files = realFiles;
        files.insert(files.end(), c.extraFiles.begin(), c.extraFiles.end());
        EXPECT_EQ(sortedLines(run.out), hitsOf(files));
    }
}

// Given a root the user may not list, we should name it, still write the other roots' output,
// and end with the status that says a root was left out.
TEST_F(CliRoots, GivenAnUnreadableRootWeShouldNameItAndStillListTheOthers) {
    test::ScanLaunch launch{.args = {"--format", "hits", dir / "closed", dir / "real"}};
    if (geteuid() == 0) {
        launch.user = test::unprivilegedUser();  // root reads every folder whatever its mode
        ASSERT_TRUE(launch.user);
    }
    const auto run = test::runScan(launch);
    EXPECT_EQ(run.status, exitRootUnlisted);
    EXPECT_EQ(run.err, "morvane-scan: cannot list " + (dir / "closed") + ": Permission denied\n");
    EXPECT_EQ(sortedLines(run.out), hitsOf(realFiles));

    launch.args = {dir / "closed"};
    const auto alone = test::runScan(launch);
    EXPECT_EQ(alone.status, exitRootUnlisted);
    EXPECT_EQ(alone.out, "category,bundle,vendor,fix,cpu,apple_signed,created,legacy_count,path\n");
}

}  // namespace
}  // namespace morvane
