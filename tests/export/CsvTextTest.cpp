#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdlib>
#include <limits>

#include "export/CsvText.hpp"
#include "platform/WholeFile.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

constexpr const char* header =
    "category,bundle,vendor,fix,cpu,apple_signed,created,legacy_count,path\n";

BundleGroup group(std::string root, Category category, Fix fix, std::vector<ArchNames> archsPerHit,
                  double ctime = 0) {
    BundleGroup result;
    result.root = std::move(root);
    result.isBundle = result.root.ends_with(".app");
    result.category = category;
    result.fix = fix;
    for (auto& archs : archsPerHit)
        result.hits.push_back({result.root.str() + "/bin", std::move(archs), 1, ctime, ctime});
    return result;
}

TEST(CsvTextTest, givenNoRows_weShouldWriteTheHeaderAlone) { EXPECT_EQ(csvText({}, {}), header); }

struct RowCase {
    const char* name;
    BundleGroup group;
    SignatureMap signatures;
    std::string line;
};

class CsvRow : public testing::TestWithParam<RowCase> {};

TEST_P(CsvRow, givenOneGroup_weShouldWriteExactlyItsLine) {
    EXPECT_EQ(csvText({GetParam().group}, GetParam().signatures), header + GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvRow,
    testing::Values(
        RowCase{"signedApp",
                group("/Applications/Old.app", Category::application, Fix::manual,
                      {{"x86_64", "i386"}, {"x86_64"}}, 7.9e8),
                {{"/Applications/Old.app", {false, "Old Corp"}}},
                "\"App\",\"Old.app\",\"Old Corp\",Manual,\"i386, x86_64\",false,2026-01-13,2,"
                "\"/Applications/Old.app\"\n"},
        RowCase{
            "appleSigned",
            group("/Library/Extensions/X.kext", Category::driver, Fix::apple, {{"x86_64"}}, 0.5),
            {{"/Library/Extensions/X.kext", {true, "Software Signing"}}},
            "\"Driver / Ext\",\"X.kext\",\"Software Signing\",Apple,\"x86_64\",true,"
            "2001-01-01,1,\"/Library/Extensions/X.kext\"\n"},
        RowCase{"noSignatureNoCreated",
                group("/usr/local/bin/tool", Category::cliTool, Fix::homebrew, {{"x86_64"}}, 0),
                {{"/usr/local/bin/other", {true, "Elsewhere"}}},
                "\"CLI tool\",\"tool\",\"\",brew,\"x86_64\",false,,1,\"/usr/local/bin/tool\"\n"},
        RowCase{"quotesDoubled",
                group("/Apps/Say \"Hi\".app", Category::application, Fix::keep, {{"ppc"}}, -5),
                {{"/Apps/Say \"Hi\".app", {false, "The \"Best\" Inc"}}},
                "\"App\",\"Say \"\"Hi\"\".app\",\"The \"\"Best\"\" Inc\",Keep,\"ppc\",false,,1,"
                "\"/Apps/Say \"\"Hi\"\".app\"\n"},
        RowCase{"commaAndLineFeedKept",
                group("/opt/a,b\nc", Category::other, Fix::macports, {{}}, 86400),
                {},
                "\"Other\",\"a,b\nc\",\"\",MacPorts,\"\",false,2001-01-02,1,\"/opt/a,b\nc\"\n"},
        RowCase{"rootSlash",
                group("/", Category::plugin, Fix::manual, {{"i386"}, {"ppc64"}}),
                {},
                "\"Plug-in\",\"/\",\"\",Manual,\"i386, ppc64\",false,,2,\"/\"\n"}),
    [](const testing::TestParamInfo<RowCase>& info) { return info.param.name; });

TEST(CsvTextTest, givenSeveralGroups_weShouldKeepTheirOrderAndEndEveryLineWithALineFeed) {
    const std::vector<BundleGroup> groups = {
        group("/b/Zed.app", Category::application, Fix::manual, {{"x86_64"}}),
        group("/a/tool", Category::cliTool, Fix::homebrew, {{"x86_64"}}),
        group("/c/lib.dylib", Category::library, Fix::keep, {{"x86_64", "arm64"}}),
    };
    const std::string text = csvText(groups, {});
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_LT(text.find("Zed.app"), text.find("\"tool\""));
    EXPECT_LT(text.find("\"tool\""), text.find("lib.dylib"));
    EXPECT_NE(text.find("\"arm64, x86_64\""), std::string::npos);
}

// Set for the whole table: the date must not move with the machine's time zone.
class FarEastTimeZone {
  public:
    FarEastTimeZone() {
        if (const char* zone = std::getenv("TZ")) saved_ = zone;
        ::setenv("TZ", "Pacific/Kiritimati", 1);
        ::tzset();
    }
    ~FarEastTimeZone() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::optional<std::string> saved_;
};

TEST(CsvTextTest, givenInstants_weShouldWriteTheirUtcCalendarDate) {
    const FarEastTimeZone zone;
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, std::string>> cases = {
        {0.5, "2001-01-01"},
        {0, "2001-01-01"},
        {-0.5, "2000-12-31"},
        {86399.999, "2001-01-01"},
        {86400, "2001-01-02"},
        {99791999, "2004-02-29"},
        {-26438401, "2000-02-29"},
        {-978307200, "1970-01-01"},
        {-978307200.5, "1969-12-31"},
        {7.9e8, "2026-01-13"},
        {252423993599, "9999-12-31"},
        {-63113904000, "0001-01-01"},
        {-63145526400, "0000-01-01"},
        {252423993600, "9999-12-31"},
        {1e300, "9999-12-31"},
        {infinity, "9999-12-31"},
        {-63145526400.5, "0000-01-01"},
        {-1e300, "0000-01-01"},
        {-infinity, "0000-01-01"},
        {std::numeric_limits<double>::quiet_NaN(), ""},
    };
    for (const auto& [seconds, date] : cases) EXPECT_EQ(isoDateUtc(seconds), date) << seconds;
}

// The text is read back by python3's csv module, which must find every row and field intact.
TEST(CsvTextTest, givenAwkwardNames_pythonsCsvReaderShouldFindEveryRowIntact) {
    if (!test::havePython()) GTEST_SKIP() << "python3 not available";
    const std::vector<std::string> roots = {"/Apps/Plain.app",        "/Apps/a,b.app",
                                            "/Apps/\"quoted\".app",   "/Apps/two\nlines.app",
                                            "/Apps/\"\",\n,\"\".app", "/usr/bin/caf\xC3\xA9"};
    std::vector<BundleGroup> groups;
    SignatureMap signatures;
    for (const auto& root : roots) {
        groups.push_back(group(root, Category::application, Fix::manual, {{"x86_64"}}, 1000));
        signatures[root] = {false, "Vendor, \"" + root + "\"\n"};
    }
    const test::TempDir folder;
    const std::string csvFile = folder.write("out.csv", csvText(groups, signatures));
    const std::string rowsFile = folder / "rows.json";
    const std::string script = R"(
import csv, json, sys
with open(sys.argv[1], newline="", encoding="utf-8") as source:
    rows = list(csv.reader(source))
with open(sys.argv[2], "w", encoding="utf-8") as target:
    json.dump(rows, target)
)";
    ASSERT_EQ(test::runPython(script, {csvFile, rowsFile}), 0);
    const auto rowsText = readWholeFile(rowsFile);
    ASSERT_TRUE(rowsText);
    const auto rows = boost::json::parse(*rowsText).as_array();
    ASSERT_EQ(rows.size(), roots.size() + 1);
    EXPECT_EQ(rows[0].as_array().size(), 9u);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const auto& fields = rows[i + 1].as_array();
        ASSERT_EQ(fields.size(), 9u) << "row " << i;
        EXPECT_EQ(fields[2].as_string(), signatures[roots[i]].vendor);
        EXPECT_EQ(fields[6].as_string(), "2001-01-01");
        EXPECT_EQ(fields[8].as_string(), roots[i]);
    }
}

}  // namespace
}  // namespace morvane
