/*
 * Runs morvane-scan --leftovers in a temporary home and checks what it lists, in which format and
 * with which exit status. The fixture lays out one application with two places named after its
 * identifier and one folder named after the application itself, and leftovers() starts the program
 * with its environment pointing into that home. The tests then compare standard output with the
 * paths the fixture kept. The last test works in steps that build on each other: a second
 * application with the same identifier is first only on disk, then recorded in the cache, and then
 * another is put in the applications folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/ScanProcess.hpp"
#include "support/InfoPlist.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::runScan;
using test::ScanLaunch;
using test::ScanRun;
using test::TempDir;

constexpr const char* identifier = "com.example.editor";

// A home with an application outside the applications folders and its support files. The
// system Library is fixed to /Library, so only the user's places are exercised here.
class CliLeftovers : public ::testing::Test {
  protected:
    void SetUp() override {
        // The quotes in the name put the escaping of both CSV and JSON to the test.
        bundle = app("Old/Edit \"Pro\".app");
        preferences = home.write(std::string("Library/Preferences/") + identifier + ".plist", "");
        caches = home.makeDir(std::string("Library/Caches/") + identifier);
        home.write(std::string("Library/Caches/") + identifier + "/data", "cached");
        support = home.makeDir("Library/Application Support/Edit \"Pro\"");
    }

    // Every application made here gets the same identifier, so a second call gives another copy
    // that claims the same places. It has an Info.plist but no executable, which is enough for the
    // preview.
    std::string app(const std::string& relative) {
        home.write(relative + "/Contents/Info.plist",
                   test::xmlInfoPlist({{"CFBundleIdentifier", identifier}}));
        return home / relative;
    }

    ScanRun leftovers(std::vector<std::string> args) const {
        args.insert(args.begin(), "--leftovers");
        // Both variables point into the temporary home, so neither the places nor the cache of the
        // person running the tests are used.
        return runScan(ScanLaunch{
            .args = std::move(args),
            .environment = {{"HOME", home.path().string()}, {"XDG_DATA_HOME", home / "data"}}});
    }

    TempDir home;
    std::string bundle, preferences, caches, support;
};

TEST_F(CliLeftovers, GivenABundleWeShouldListItsLeftoversInEachFormatAndMoveNothing) {
    // A trailing slash, as tab completion writes it, still names the application.
    const auto csv = leftovers({bundle + "/"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    // The order of the rows is part of the expectation. CSV doubles a quote inside a quoted field,
    // so Edit "Pro" is printed as Edit ""Pro"", and the last path is spelled out here instead of
    // taken from support.
    EXPECT_EQ(csv.out,
              "path,on,system,fuzzy\n"
              "\"" +
                  preferences +
                  "\",true,false,false\n"
                  "\"" +
                  caches +
                  "\",true,false,false\n"
                  "\"" +
                  home.path().string() +
                  "/Library/Application Support/Edit \"\"Pro\"\"\",false,false,true\n");

    const auto json = leftovers({"--format", "json", bundle});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto rows = boost::json::parse(json.out).as_array();
    struct Expected {
        std::string path;
        bool on, system, fuzzy;
    };
    // Parsing has undone the JSON escaping, so support can be compared as it is. Places found by
    // identifier are on; the one found by name alone is fuzzy and off.
    const std::vector<Expected> expected = {
        {preferences, true, false, false},
        {caches, true, false, false},
        {support, false, false, true},
    };
    // The loop indexes expected by the row number, so a different count has to stop the test here.
    ASSERT_EQ(rows.size(), expected.size()) << json.out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i].as_object();
        // at() would not notice an additional key; the size does.
        EXPECT_EQ(row.size(), 4u) << json.out;
        EXPECT_EQ(row.at("path").as_string(), expected[i].path);
        EXPECT_EQ(row.at("on").as_bool(), expected[i].on) << expected[i].path;
        EXPECT_EQ(row.at("system").as_bool(), expected[i].system) << expected[i].path;
        EXPECT_EQ(row.at("fuzzy").as_bool(), expected[i].fuzzy) << expected[i].path;
    }

    // With -o the listing goes to the file and standard output stays empty. The CSV it must equal
    // came from the path with a trailing slash, so this also shows that the slash changes nothing
    // in the result.
    const auto written = leftovers({"-o", home / "preview.csv", bundle});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out, "");
    EXPECT_EQ(test::contentOf(home / "preview.csv"), csv.out);

    for (const auto& path : {bundle, preferences, caches, support})
        EXPECT_TRUE(std::filesystem::exists(path)) << "moved: " << path;
    EXPECT_EQ(test::contentOf(caches + "/data"), "cached");
}

TEST_F(CliLeftovers, GivenWhatHasNoLeftoversWeShouldSaySoOrFailAsAUsageError) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    const std::string header = "path,on,system,fuzzy\n";
    // A folder that exists but is no application is a success with an empty listing: the header
    // alone in CSV, [] in JSON. A missing bundle, no bundle or the hits format ends with status 2
    // and nothing on standard output.
    const std::vector<Case> cases = {
        {"hits format", {"--format", "hits", bundle}, 2, ""},
        {"no bundle", {}, 2, ""},
        {"missing bundle", {home / "Gone.app"}, 2, ""},
        {"not an application", {home / "Old"}, 0, header},
        {"empty json", {"--format", "json", home / "Old"}, 0, "[]\n"},
    };
    for (const auto& c : cases) {
        const auto run = leftovers(c.args);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.name;
        // A usage error is told in one line that begins with the program's name.
        if (c.status == 2) {
            EXPECT_TRUE(run.err.starts_with("morvane-scan: ")) << c.name << ": " << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name;
        }
    }
}

// The fuzzy folder named after the application is all that remains once the identifier is
// another bundle's too.
TEST_F(CliLeftovers, GivenAnotherCopyOfTheIdentifierWeShouldLeaveItsPlacesOut) {
    const std::string onlyByName = "path,on,system,fuzzy\n\"" + home.path().string() +
                                   "/Library/Application Support/Edit \"\"Pro\"\"\",false,false,"
                                   "true\n";

    // A copy the cache recorded counts only with --cache.
    const std::string elsewhere = app("Elsewhere/Copy.app");
    // The copy needs a Mach-O file for the scan below to have something to record.
    home.write("Elsewhere/Copy.app/Contents/MacOS/Copy", test::thinMachO(0x01000007));
    const auto recorded = runScan(ScanLaunch{
        .args = {"--cache", "--no-signatures", "--quiet", "-o", home / "scan.csv", elsewhere},
        .environment = {{"HOME", home.path().string()}, {"XDG_DATA_HOME", home / "data"}}});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    // Without a cache file on disk, the next check would pass whether or not the program reads the
    // cache unasked.
    ASSERT_TRUE(std::filesystem::exists(home / "data/Morvane/last-scan.json"));
    EXPECT_NE(leftovers({bundle}).out, onlyByName) << "without --cache the cache is not read";
    EXPECT_EQ(leftovers({"--cache", bundle}).out, onlyByName);
    // Removing the copy together with the bundle frees the identifier again.
    EXPECT_NE(leftovers({"--cache", bundle, elsewhere}).out, onlyByName);

    // A copy in the home's Applications folder counts without --cache. The one in Elsewhere is
    // still there but made no difference without the cache above, so the change comes from this
    // copy.
    app("Applications/Editor.app");
    EXPECT_EQ(leftovers({bundle}).out, onlyByName);
}

}  // namespace
}  // namespace morvane
