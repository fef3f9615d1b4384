#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/BundleGroup.hpp"
#include "model/Category.hpp"
#include "model/Fix.hpp"
#include "model/SignInfo.hpp"

namespace morvane {
namespace {

namespace json = boost::json;

BinaryHit hitWith(ArchNames archs, double ctime = 0) {
    return BinaryHit{"/x/" + std::to_string(archs.size()), std::move(archs), 1, 1, ctime};
}

BundleGroup groupOf(std::vector<BinaryHit> hits, std::string root = "/Applications/Foo.app") {
    return BundleGroup{std::move(root), true,        Category::application,
                       std::move(hits), Fix::manual, false};
}

// ---- BinaryHit ----

TEST(BinaryHitTest, ArchsTextSortsByPlainComparisonAndJoins) {
    const struct {
        ArchNames archs;
        std::string expected;
    } cases[] = {
        {{}, ""},
        {{"x86_64"}, "x86_64"},
        {{"x86_64", "i386"}, "i386, x86_64"},
        {{"ppc64", "ppc", "arm64"}, "arm64, ppc, ppc64"},
        {{"x86_64", "cpu(13)", "arm64"}, "arm64, cpu(13), x86_64"},
    };
    for (const auto& c : cases) {
        BinaryHit hit{"/p", c.archs, 0, 0, 0};
        EXPECT_EQ(hit.archsText(), c.expected);
        EXPECT_EQ(hit.archs, c.archs) << "archsText must not reorder the stored list";
    }
}

TEST(BinaryHitTest, EqualityAndHashCoverEveryFieldAndArchOrder) {
    const BinaryHit base{"/usr/local/bin/tool", {"x86_64", "i386"}, 4096, 700000000.5, 600000000};
    const BinaryHit copy = base;
    EXPECT_EQ(copy, base);
    EXPECT_EQ(std::hash<BinaryHit>{}(copy), std::hash<BinaryHit>{}(base));
    EXPECT_EQ(base.id(), "/usr/local/bin/tool");

    auto withPath = base;
    withPath.path = "/usr/local/bin/tool2";
    auto withArchOrder = base;
    withArchOrder.archs = {"i386", "x86_64"};
    auto withArchs = base;
    withArchs.archs = {"x86_64"};
    auto withSize = base;
    withSize.size = 4097;
    auto withMtime = base;
    withMtime.mtime = 700000000.25;
    auto withCtime = base;
    withCtime.ctime = 600000001;
    const struct {
        const char* changed;
        BinaryHit hit;
    } cases[] = {{"path", withPath}, {"archs order", withArchOrder}, {"archs", withArchs},
                 {"size", withSize}, {"mtime", withMtime},           {"ctime", withCtime}};
    for (const auto& c : cases) {
        EXPECT_NE(c.hit, base) << c.changed;
        EXPECT_NE(std::hash<BinaryHit>{}(c.hit), std::hash<BinaryHit>{}(base)) << c.changed;
    }
}

TEST(BinaryHitTest, EncodesExactlyTheFiveKeys) {
    const BinaryHit hit{"/opt/x", {"ppc", "i386"}, 12, 3.5, 0};
    // Read back with an independent parser.
    const auto object = json::parse(toJson(hit)).as_object();
    EXPECT_EQ(object.size(), 5u);
    EXPECT_EQ(object.at("path"), json::value("/opt/x"));
    EXPECT_EQ(object.at("archs"), json::value(json::array{"ppc", "i386"}));
    ASSERT_TRUE(object.at("size").is_int64());
    EXPECT_EQ(object.at("size").get_int64(), 12);
    EXPECT_EQ(object.at("mtime").to_number<double>(), 3.5);
    // A zero creation time is still written, so a reader never substitutes the mtime for it.
    ASSERT_TRUE(object.contains("ctime"));
    EXPECT_EQ(object.at("ctime").to_number<double>(), 0.0);
}

TEST(BinaryHitTest, RoundTripsThroughJsonText) {
    const BinaryHit cases[] = {
        {"/a", {}, 0, 0, 0},
        {"/Applications/Grüße.app/Contents/MacOS/x",
         {"x86_64", "arm64"},
         9007199254740993,
         712345678.123456789,
         612345678.987654321},
        {"/b", {"cpu(4294967295)"}, -1, 0.1, 1e-300},
    };
    for (const auto& hit : cases) {
        const auto text = toJson(hit);
        EXPECT_EQ(binaryHitFromJson(text), hit) << text;
    }
}

TEST(BinaryHitTest, DecodesRequiredKeysAndDefaultsCtimeToMtime) {
    const ArchNames archs = {"x86_64"};
    const struct {
        const char* text;
        std::optional<BinaryHit> expected;
    } cases[] = {
        {R"({"path":"/p","archs":["x86_64"],"size":7,"mtime":2.5,"ctime":1.5})",
         BinaryHit{"/p", archs, 7, 2.5, 1.5}},
        {R"({"path":"/p","archs":["x86_64"],"size":7,"mtime":2.5})",
         BinaryHit{"/p", archs, 7, 2.5, 2.5}},
        {R"({"path":"/p","archs":["x86_64"],"size":7,"mtime":2.5,"ctime":null})",
         BinaryHit{"/p", archs, 7, 2.5, 2.5}},
        {R"({"path":"/p","archs":["x86_64"],"size":7,"mtime":2.5,"ctime":0})",
         BinaryHit{"/p", archs, 7, 2.5, 0}},
        {R"({"path":"/p","archs":["x86_64"],"size":7,"mtime":3})", BinaryHit{"/p", archs, 7, 3, 3}},
        {R"({"path":"/p","archs":[],"size":0,"mtime":0,"extra":true})",
         BinaryHit{"/p", {}, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(binaryHitFromJson(c.text), c.expected) << c.text;
}

TEST(BinaryHitTest, RejectsMissingKeysAndPresentValuesOfTheWrongType) {
    const char* cases[] = {
        R"([])",
        R"("hit")",
        R"({"archs":["x86_64"],"size":7,"mtime":2.5})",
        R"({"path":"/p","size":7,"mtime":2.5})",
        R"({"path":"/p","archs":["x86_64"],"mtime":2.5})",
        R"({"path":"/p","archs":["x86_64"],"size":7})",
        R"({"path":5,"archs":["x86_64"],"size":7,"mtime":2.5})",
        R"({"path":null,"archs":["x86_64"],"size":7,"mtime":2.5})",
        R"({"path":"/p","archs":"x86_64","size":7,"mtime":2.5})",
        R"({"path":"/p","archs":{"0":"x86_64"},"size":7,"mtime":2.5})",
        R"({"path":"/p","archs":["x86_64",7],"size":7,"mtime":2.5})",
        R"({"path":"/p","archs":[null],"size":7,"mtime":2.5})",
        R"({"path":"/p","archs":["x86_64"],"size":1.5,"mtime":2.5})",
        R"({"path":"/p","archs":["x86_64"],"size":"7","mtime":2.5})",
        R"({"path":"/p","archs":["x86_64"],"size":null,"mtime":2.5})",
        R"({"path":"/p","archs":["x86_64"],"size":7,"mtime":"2.5"})",
        R"({"path":"/p","archs":["x86_64"],"size":7,"mtime":null})",
        R"({"path":"/p","archs":["x86_64"],"size":7,"mtime":true})",
        R"({"path":"/p","archs":["x86_64"],"size":7,"mtime":2.5,"ctime":"1.5"})",
        R"({"path":"/p","archs":["x86_64"],"size":7,"mtime":2.5,"ctime":false})",
        R"({"path":"/p","archs":["x86_64"],"size":7,"mtime":2.5,"ctime":[1.5]})",
    };
    for (const char* text : cases) EXPECT_EQ(binaryHitFromJson(text), std::nullopt) << text;
}

// ---- SignInfo ----

TEST(SignInfoTest, EqualityAndHashCoverBothFields) {
    const SignInfo base{true, "Software Signing"};
    EXPECT_EQ(std::hash<SignInfo>{}(SignInfo{true, "Software Signing"}),
              std::hash<SignInfo>{}(base));
    const SignInfo others[] = {{false, "Software Signing"}, {true, "Software signing"}};
    for (const auto& other : others) {
        EXPECT_NE(other, base) << other.vendor;
        EXPECT_NE(std::hash<SignInfo>{}(other), std::hash<SignInfo>{}(base)) << other.vendor;
    }
}

TEST(SignInfoTest, EncodesBothKeysAndRoundTrips) {
    const SignInfo cases[] = {{true, "Software Signing"}, {false, ""}, {false, "Développeur «X»"}};
    for (const auto& info : cases) {
        const auto object = json::parse(toJson(info)).as_object();
        EXPECT_EQ(object.size(), 2u);
        EXPECT_EQ(object.at("isApple"), json::value(info.isApple));
        EXPECT_EQ(object.at("vendor"), json::value(info.vendor));
        EXPECT_EQ(signInfoFromJson(toJson(info)), info);
    }
}

TEST(SignInfoTest, DecodingRequiresBothKeysWithTheirTypes) {
    const struct {
        const char* text;
        std::optional<SignInfo> expected;
    } cases[] = {
        {R"({"isApple":false,"vendor":"Dev"})", SignInfo{false, "Dev"}},
        {R"({"isApple":true,"vendor":"","more":1})", SignInfo{true, ""}},
        {R"({"vendor":"Dev"})", std::nullopt},
        {R"({"isApple":false})", std::nullopt},
        {R"({"isApple":1,"vendor":"Dev"})", std::nullopt},
        {R"({"isApple":"true","vendor":"Dev"})", std::nullopt},
        {R"({"isApple":null,"vendor":"Dev"})", std::nullopt},
        {R"({"isApple":false,"vendor":null})", std::nullopt},
        {R"({"isApple":false,"vendor":5})", std::nullopt},
        {R"([false,"Dev"])", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(signInfoFromJson(c.text), c.expected) << c.text;
}

// ---- Category ----

TEST(CategoryTest, RawValuesAndConstructionFromThemAreExact) {
    const struct {
        Category category;
        const char* raw;
    } cases[] = {{Category::application, "App"},  {Category::driver, "Driver / Ext"},
                 {Category::plugin, "Plug-in"},   {Category::library, "Library"},
                 {Category::cliTool, "CLI tool"}, {Category::helper, "Helper"},
                 {Category::other, "Other"}};
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.category), c.raw);
        EXPECT_EQ(categoryFromRawValue(c.raw), c.category) << c.raw;
    }
    const char* rejected[] = {"driver", "Driver/Ext", "driver / ext", "Driver / Ext ",
                              " App",   "app",        "Plugin",       "CLI Tool",
                              "",       "application"};
    for (const char* text : rejected) EXPECT_EQ(categoryFromRawValue(text), std::nullopt) << text;
}

TEST(CategoryTest, AllCategoriesFollowsDeclarationOrder) {
    const std::array<Category, 7> expected = {
        Category::application, Category::driver, Category::plugin, Category::library,
        Category::cliTool,     Category::helper, Category::other};
    EXPECT_EQ(allCategories, expected);
}

TEST(CategoryTest, OrdersByRawValueNotDeclaration) {
    std::vector<Category> sample = {Category::plugin, Category::application, Category::cliTool,
                                    Category::other};
    std::sort(sample.begin(), sample.end(), categoryLess);
    EXPECT_EQ(sample, (std::vector<Category>{Category::application, Category::cliTool,
                                             Category::other, Category::plugin}));

    std::vector<Category> all(allCategories.begin(), allCategories.end());
    std::sort(all.begin(), all.end(), categoryLess);
    EXPECT_EQ(all, (std::vector<Category>{Category::application, Category::cliTool,
                                          Category::driver, Category::helper, Category::library,
                                          Category::other, Category::plugin}));

    for (const auto category : allCategories) {
        EXPECT_EQ(compareCategories(category, category), std::strong_ordering::equal);
        EXPECT_FALSE(categoryLess(category, category));
    }
    EXPECT_EQ(compareCategories(Category::driver, Category::cliTool),
              std::strong_ordering::greater);
}

// ---- Fix ----

TEST(FixTest, RawValuesRanksAndColours) {
    const struct {
        Fix fix;
        const char* raw;
        int rank;
        RgbColor light;
        RgbColor dark;
    } cases[] = {
        {Fix::apple, "Apple", 4, {0.52, 0.52, 0.55}, {0.60, 0.60, 0.63}},
        {Fix::homebrew, "brew", 0, {0.13, 0.50, 0.24}, {0.35, 0.85, 0.48}},
        {Fix::macports, "MacPorts", 1, {0.13, 0.50, 0.24}, {0.35, 0.85, 0.48}},
        {Fix::manual, "Manual", 2, {0.80, 0.34, 0.02}, {1.00, 0.62, 0.27}},
        {Fix::keep, "Keep", 3, {0.10, 0.42, 0.80}, {0.43, 0.67, 1.00}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.fix), c.raw);
        EXPECT_EQ(fixFromRawValue(c.raw), c.fix) << c.raw;
        EXPECT_EQ(fixRank(c.fix), c.rank) << c.raw;
        EXPECT_EQ(fixColor(c.fix, Appearance::light), c.light) << c.raw;
        EXPECT_EQ(fixColor(c.fix, Appearance::dark), c.dark) << c.raw;
    }
    const char* rejected[] = {"homebrew", "Brew", "apple", "Macports", "keep ", ""};
    for (const char* text : rejected) EXPECT_EQ(fixFromRawValue(text), std::nullopt) << text;
}

TEST(FixTest, RankOrdersHomebrewMacPortsManualKeepApple) {
    std::vector<Fix> fixes = {Fix::keep, Fix::apple, Fix::manual, Fix::homebrew, Fix::macports};
    std::sort(fixes.begin(), fixes.end(), [](Fix a, Fix b) { return fixRank(a) < fixRank(b); });
    EXPECT_EQ(fixes,
              (std::vector<Fix>{Fix::homebrew, Fix::macports, Fix::manual, Fix::keep, Fix::apple}));
}

// ---- BundleGroup ----

TEST(BundleGroupTest, NameIsTheLastNonEmptyComponent) {
    const struct {
        const char* root;
        const char* expected;
    } cases[] = {
        {"/usr/local/bin/tool", "tool"},
        {"/Applications/Foo.app", "Foo.app"},
        {"/Applications/Foo.app/", "Foo.app"},
        {"/a//b", "b"},
        {"relative", "relative"},
        {"/", "/"},
        {"//", "//"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(groupOf({}, c.root).name(), c.expected) << c.root;
}

TEST(BundleGroupTest, CpuSummaryIsTheSortedUnionOfArchs) {
    const struct {
        std::vector<ArchNames> archsPerHit;
        const char* expected;
    } cases[] = {
        {{}, ""},
        {{{}, {}}, ""},
        {{{"x86_64", "i386"}, {"x86_64"}}, "i386, x86_64"},
        {{{"x86_64"}, {"ppc"}, {"i386", "ppc"}}, "i386, ppc, x86_64"},
        {{{"ppc64"}, {"arm64", "x86_64"}, {"cpu(13)"}}, "arm64, cpu(13), ppc64, x86_64"},
    };
    for (const auto& c : cases) {
        std::vector<BinaryHit> hits;
        for (const auto& archs : c.archsPerHit) hits.push_back(hitWith(archs));
        EXPECT_EQ(groupOf(hits).cpuSummary(), c.expected);
    }
}

TEST(BundleGroupTest, HasPowerPCNeedsAnExactPowerPCName) {
    const struct {
        std::vector<ArchNames> archsPerHit;
        bool expected;
    } cases[] = {
        {{}, false},
        {{{"x86_64"}, {"i386"}}, false},
        {{{"x86_64"}, {"ppc"}}, true},
        {{{"ppc64"}}, true},
        {{{"ppc7400"}, {"PPC"}, {"cpu(18)"}}, false},
    };
    for (const auto& c : cases) {
        std::vector<BinaryHit> hits;
        for (const auto& archs : c.archsPerHit) hits.push_back(hitWith(archs));
        EXPECT_EQ(groupOf(hits).hasPowerPC(), c.expected) << groupOf(hits).cpuSummary();
    }
}

TEST(BundleGroupTest, CreatedIsTheSmallestPositiveCtime) {
    const struct {
        std::vector<double> ctimes;
        double expected;
    } cases[] = {
        {{}, 0},       {{0, 0}, 0}, {{0, 5000, 3000}, 3000}, {{3000, 0, 5000}, 3000},
        {{-10, 7}, 7}, {{-10}, 0},  {{0.5, 0.25}, 0.25},
    };
    for (const auto& c : cases) {
        std::vector<BinaryHit> hits;
        for (const double ctime : c.ctimes) hits.push_back(hitWith({"x86_64"}, ctime));
        EXPECT_EQ(groupOf(hits).created(), c.expected);
    }
}

TEST(BundleGroupTest, CountsHitsAndLabelsCategoryAndFix) {
    auto group = groupOf({hitWith({"x86_64", "i386"}), hitWith({"x86_64"})});
    EXPECT_EQ(group.legacyCount(), 2u);
    EXPECT_EQ(group.cpuSummary(), "i386, x86_64");
    EXPECT_EQ(group.id(), "/Applications/Foo.app");
    group.category = Category::driver;
    group.fix = Fix::keep;
    EXPECT_EQ(group.categoryLabel(), "Driver / Ext");
    EXPECT_EQ(group.fixRank(), 3);
    EXPECT_EQ(groupOf({}).legacyCount(), 0u);
}

TEST(BundleGroupTest, EqualityAndHashCoverAllSixFields) {
    const auto base = groupOf({hitWith({"x86_64"}), hitWith({"i386", "ppc"}, 5)});
    EXPECT_EQ(std::hash<BundleGroup>{}(BundleGroup(base)), std::hash<BundleGroup>{}(base));

    auto withRoot = base;
    withRoot.root = "/Applications/Bar.app";
    auto withIsBundle = base;
    withIsBundle.isBundle = false;
    auto withCategory = base;
    withCategory.category = Category::helper;
    auto withHitOrder = base;
    withHitOrder.hits = {base.hits[1], base.hits[0]};
    auto withHit = base;
    auto resized = base.hits[1];
    resized.size = 2;
    withHit.hits = {base.hits[0], resized};
    auto withFix = base;
    withFix.fix = Fix::keep;
    auto withArm64 = base;
    withArm64.hasArm64 = true;
    const struct {
        const char* changed;
        BundleGroup group;
    } cases[] = {{"root", withRoot},         {"isBundle", withIsBundle},
                 {"category", withCategory}, {"hit order", withHitOrder},
                 {"hit", withHit},           {"fix", withFix},
                 {"hasArm64", withArm64}};
    for (const auto& c : cases) {
        EXPECT_NE(c.group, base) << c.changed;
        EXPECT_NE(std::hash<BundleGroup>{}(c.group), std::hash<BundleGroup>{}(base)) << c.changed;
    }
}

}  // namespace
}  // namespace morvane
