// An application whose Info.plist would exhaust libplist's stack or memory, met by the companion
// as a user meets it: previewing its leftovers, and scanning the folder that holds it.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <string>
#include <vector>

#include "cli/ScanProcess.hpp"
#include "platform/PlistBounds.hpp"
#include "support/HostilePlist.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::PlistForm;
using test::runScan;
using test::ScanLaunch;
using test::TempDir;

constexpr std::uint32_t x86_64 = 0x01000007;
constexpr std::size_t fewPast = 3;
constexpr std::size_t farPast = 300000;
constexpr std::size_t bombLevels = 40;

struct HostileCase {
    const char* name;
    std::string infoPlist;
};

std::vector<HostileCase> hostileCases() {
    return {
        {"xml a few past the bound",
         test::nestedInfoPlist(PlistForm::xml, maxPlistDepth + fewPast)},
        {"xml far past the bound", test::nestedInfoPlist(PlistForm::xml, farPast)},
        {"binary a few past the bound",
         test::nestedInfoPlist(PlistForm::binary, maxPlistDepth + fewPast)},
        {"binary far past the bound", test::nestedInfoPlist(PlistForm::binary, farPast)},
        {"binary cycle", test::cyclicInfoPlist()},
        {"binary shared bomb", test::sharedInfoPlist(bombLevels)},
    };
}

// Given each hostile Info.plist, the leftover preview should read the bundle as one without an
// Info.plist (only the folder named after it, not the files of its identifier), and a scan
// with signatures should list it as unsigned; neither may crash.
TEST(CliHostilePlist, GivenAHostileInfoPlistWeShouldTreatTheBundleAsHavingNone) {
    for (const auto& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        const TempDir home;
        const std::string bundle = home.makeDir("Apps/Hostile.app");
        home.write("Apps/Hostile.app/Contents/Info.plist", c.infoPlist);
        home.write("Apps/Hostile.app/Contents/MacOS/Hostile", test::thinMachO(x86_64));
        home.write(std::string("Library/Preferences/") + test::hostileIdentifier + ".plist", "");
        const std::string support = home.makeDir("Library/Application Support/Hostile");
        const std::vector<std::pair<std::string, std::string>> environment = {
            {"HOME", home.path().string()}, {"XDG_DATA_HOME", home / "data"}};

        const auto leftovers =
            runScan(ScanLaunch{.args = {"--leftovers", bundle}, .environment = environment});
        EXPECT_EQ(leftovers.signal, 0);
        EXPECT_EQ(leftovers.status, 0) << leftovers.err;
        EXPECT_EQ(leftovers.out, "path,on,system,fuzzy\n\"" + support + "\",false,false,true\n");

        const auto scan = runScan(
            ScanLaunch{.args = {"--format", "json", home / "Apps"}, .environment = environment});
        EXPECT_EQ(scan.signal, 0);
        ASSERT_EQ(scan.status, 0) << scan.err;
        const auto rows = boost::json::parse(scan.out).as_array();
        ASSERT_EQ(rows.size(), 1u) << scan.out;
        EXPECT_EQ(rows[0].at("root").as_string(), bundle);
        EXPECT_EQ(rows[0].at("vendor").as_string(), "unsigned");
    }
}

}  // namespace
}  // namespace morvane
