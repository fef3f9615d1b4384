// morvane-scan --brew-plan: the Brewfile of an Intel prefix from its files alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "cli/ScanProcess.hpp"
#include "support/BrewPrefixBuilder.hpp"
#include "support/ExecutableScript.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::BrewPrefixBuilder;
using test::ReceiptShape;
using test::runScan;
using test::ScanLaunch;
using test::ScanRun;
using test::TempDir;

// Formula and cask names no real native prefix holds, since the native one is /opt/homebrew.
class CliBrewPlan : public ::testing::Test {
  protected:
    void SetUp() override {
        prefix.keg("morvane-test-tool", "1.0", ReceiptShape{.options = {"--HEAD"}, .head = true});
        prefix.keg("morvane-test-lib", "2.0", ReceiptShape{.onRequest = false});
        prefix.keg("morvane-test-broken", "1.0", std::string("{\"time\":"));
        prefix.cask("morvane-test-app", std::nullopt);
        // Were brew run, from PATH or from the prefix, it would leave its mark.
        const std::string body = "touch '" + marker + "'\n";
        test::writeExecutableScript(dir, "usr/local/bin/brew", body);
        fakeBin = std::filesystem::path(test::writeExecutableScript(dir, "bin/brew", body))
                      .parent_path()
                      .string();
    }

    ScanRun plan(std::vector<std::string> args) const {
        args.insert(args.begin(), "--brew-plan");
        const char* path = std::getenv("PATH");
        return runScan(
            ScanLaunch{.args = std::move(args),
                       .environment = {{"PATH", fakeBin + ":" + (path ? path : "/usr/bin:/bin")}}});
    }

    TempDir dir;
    BrewPrefixBuilder prefix{dir / "usr/local"};
    std::string marker = dir / "brew-ran";
    std::string fakeBin;
    std::string brewfile =
        "# Not planned: morvane-test-broken 1.0, whose INSTALL_RECEIPT.json is not JSON\n"
        "brew 'morvane-test-tool', args: ['HEAD']\n"
        "cask 'morvane-test-app'\n";
};

TEST_F(CliBrewPlan, GivenAnIntelPrefixWeShouldPrintItsBrewfileWithoutRunningBrew) {
    const auto printed = plan({prefix.root()});
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.out, brewfile);
    EXPECT_EQ(printed.err, "");

    const std::string target = dir.write("out/Brewfile", "old");
    const auto written = plan({"-o", target, "--quiet", prefix.root()});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(test::contentOf(target), brewfile);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "brew was run";
}

TEST_F(CliBrewPlan, GivenAPrefixWithoutACellarOrOneThatCannotBeListedWeShouldSaySo) {
    const std::string empty = dir.makeDir("empty");
    const auto bare = plan({empty});
    EXPECT_EQ(bare.status, 0) << bare.err;
    EXPECT_EQ(bare.out, "# No Cellar in " + empty + ": nothing to plan\n");

    const std::string missing = dir / "missing";
    const auto unlisted = plan({missing});
    EXPECT_EQ(unlisted.status, 3);
    EXPECT_EQ(unlisted.out, "");
    EXPECT_EQ(unlisted.err,
              "morvane-scan: cannot list " + missing + ": No such file or directory\n");
}

TEST_F(CliBrewPlan, GivenAnOptionOfAScanWeShouldRefuseTheCommandLine) {
    const std::vector<std::vector<std::string>> refused = {
        {"--format", "csv"}, {"--deep"}, {"--all"},       {"--cache"},
        {"--threads", "2"},  {"--null"}, {"--leftovers"}, {"/one", "/two"},
    };
    for (const auto& args : refused) {
        const auto run = plan(args);
        EXPECT_EQ(run.status, 2) << args.front();
        EXPECT_EQ(run.out, "") << args.front();
        EXPECT_TRUE(run.err.starts_with("morvane-scan: --brew-plan ")) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
}

}  // namespace
}  // namespace morvane
