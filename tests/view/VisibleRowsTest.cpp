#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/VisibleRows.hpp"

namespace morvane {
namespace {

struct RowValues {
    std::string root;
    Category category = Category::application;
    Fix fix = Fix::manual;
    int hitCount = 1;
    double ctime = 0;
    ArchNames archs = {"x86_64"};
};

BundleGroup row(const RowValues& values) {
    BundleGroup group;
    group.root = values.root;
    group.category = values.category;
    group.fix = values.fix;
    for (int i = 0; i < values.hitCount; ++i) {
        BinaryHit hit;
        hit.path = values.root + "/bin" + std::to_string(i);
        hit.archs = values.archs;
        hit.ctime = values.ctime;
        group.hits.push_back(hit);
    }
    return group;
}

std::vector<std::string> roots(const std::vector<BundleGroup>& rows) {
    std::vector<std::string> result;
    for (const auto& group : rows) result.push_back(group.root);
    return result;
}

constexpr auto up = SortDirection::ascending;
constexpr auto down = SortDirection::descending;

struct SortCase {
    const char* what;
    std::vector<RowValues> rows;
    SortOrder order;
    std::vector<std::string> expected;
};

TEST(RowOrder, GivenASortOrderWeShouldOrderRowsTheWayAFileBrowserOrdersNames) {
    const std::vector<SortCase> cases = {
        {"digit runs compare by value",
         {{"/x/a10"}, {"/x/a2"}, {"/x/a1"}},
         {{SortColumn::name, up}},
         {"/x/a1", "/x/a2", "/x/a10"}},
        {"digit runs inside the root",
         {{"/Apps/v10/T"}, {"/Apps/v9/T"}},
         {{SortColumn::root, up}},
         {"/Apps/v9/T", "/Apps/v10/T"}},
        {"case does not count",
         {{"/x/Banana"}, {"/x/apple"}, {"/x/Cherry"}},
         {{SortColumn::name, up}},
         {"/x/apple", "/x/Banana", "/x/Cherry"}},
        {"names differing only in case are a tie and keep their order",
         {{"/x/tool"}, {"/y/TOOL"}, {"/z/Tool"}},
         {{SortColumn::name, up}},
         {"/x/tool", "/y/TOOL", "/z/Tool"}},
        {"ties keep their order when descending too",
         {{"/b/Same"}, {"/a/Same"}, {"/c/Other"}},
         {{SortColumn::name, down}},
         {"/b/Same", "/a/Same", "/c/Other"}},
        {"descending reverses the text order",
         {{"/x/a2"}, {"/x/a10"}, {"/x/a1"}},
         {{SortColumn::name, down}},
         {"/x/a10", "/x/a2", "/x/a1"}},
        {"counts compare as numbers, not as text",
         {{"/x/ten", Category::application, Fix::manual, 10},
          {"/x/nine", Category::application, Fix::manual, 9}},
         {{SortColumn::legacyCount, up}},
         {"/x/nine", "/x/ten"}},
        {"creation times compare as numbers",
         {{"/x/late", Category::application, Fix::manual, 1, 7.0e8},
          {"/x/none", Category::application, Fix::manual, 1, 0},
          {"/x/early", Category::application, Fix::manual, 1, 9.5e7}},
         {{SortColumn::created, up}},
         {"/x/none", "/x/early", "/x/late"}},
        {"fixes sort by rank, not by their text",
         {{"/x/apple", Category::application, Fix::apple},
          {"/x/manual", Category::application, Fix::manual},
          {"/x/brew", Category::application, Fix::homebrew}},
         {{SortColumn::fixRank, up}},
         {"/x/brew", "/x/manual", "/x/apple"}},
        {"category labels compare as text",
         {{"/x/lib", Category::library},
          {"/x/app", Category::application},
          {"/x/cli", Category::cliTool}},
         {{SortColumn::categoryLabel, up}},
         {"/x/app", "/x/cli", "/x/lib"}},
        {"CPU summaries compare as text",
         {{"/x/ppc", Category::application, Fix::manual, 1, 0, {"ppc"}},
          {"/x/i386", Category::application, Fix::manual, 1, 0, {"i386"}}},
         {{SortColumn::cpuSummary, up}},
         {"/x/i386", "/x/ppc"}},
        {"a second key breaks ties of the first only",
         {{"/x/b", Category::library, Fix::manual, 1},
          {"/x/a", Category::application, Fix::manual, 2},
          {"/x/c", Category::library, Fix::manual, 3},
          {"/x/d", Category::application, Fix::manual, 1}},
         {{SortColumn::categoryLabel, up}, {SortColumn::legacyCount, down}},
         {"/x/a", "/x/d", "/x/c", "/x/b"}},
        {"no keys leave the order alone",
         {{"/x/z"}, {"/x/a"}, {"/x/m"}},
         {},
         {"/x/z", "/x/a", "/x/m"}},
    };
    for (const auto& c : cases) {
        std::vector<BundleGroup> rows;
        for (const auto& values : c.rows) rows.push_back(row(values));
        EXPECT_EQ(roots(visibleRows(rows, std::nullopt, std::nullopt, c.order)), c.expected)
            << c.what;
    }
}

TEST(RowOrder, GivenThePosixLocaleWeShouldStillCollateLikeAFileBrowser) {
    for (const char* codePointOrder : {"en_US_POSIX", "", "root", "C"})
        EXPECT_EQ(collationLocale(codePointOrder), "en_US") << codePointOrder;
    EXPECT_EQ(collationLocale("de_DE"), "de_DE");
    const std::vector<BundleGroup> rows = {row({"/x/B10"}), row({"/x/b9"})};
    EXPECT_EQ(roots(visibleRows(rows, std::nullopt, std::nullopt, {{SortColumn::name, up}},
                                collationLocale("en_US_POSIX"))),
              (std::vector<std::string>{"/x/b9", "/x/B10"}));
}

// The user's locale decides where letters beyond the Latin alphabet go: Swedish puts "ö" after
// "z", German beside "o".
TEST(RowOrder, GivenALocaleWeShouldOrderLettersAsItsLanguageDoes) {
    const std::vector<BundleGroup> rows = {row({"/x/Zebra"}), row({"/x/Öko"}), row({"/x/Olive"})};
    const SortOrder byName = {{SortColumn::name, up}};
    EXPECT_EQ(roots(visibleRows(rows, std::nullopt, std::nullopt, byName, "de_DE")),
              (std::vector<std::string>{"/x/Öko", "/x/Olive", "/x/Zebra"}));
    EXPECT_EQ(roots(visibleRows(rows, std::nullopt, std::nullopt, byName, "sv_SE")),
              (std::vector<std::string>{"/x/Olive", "/x/Zebra", "/x/Öko"}));
}

class FilterTest : public ::testing::Test {
  protected:
    std::vector<BundleGroup> groups = {
        row({"/a/App1.app", Category::application, Fix::manual}),
        row({"/a/Tool", Category::cliTool, Fix::homebrew}),
        row({"/a/App2.app", Category::application, Fix::homebrew}),
        row({"/a/Lib.dylib", Category::library, Fix::keep}),
        row({"/a/App3.app", Category::application, Fix::apple}),
    };
};

TEST_F(FilterTest, GivenFiltersWeShouldKeepMatchingGroupsInPublishedOrderBeforeSorting) {
    struct Case {
        std::optional<Category> category;
        std::optional<Fix> fix;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt,
         std::nullopt,
         {"/a/App1.app", "/a/Tool", "/a/App2.app", "/a/Lib.dylib", "/a/App3.app"}},
        {Category::application, std::nullopt, {"/a/App1.app", "/a/App2.app", "/a/App3.app"}},
        {std::nullopt, Fix::homebrew, {"/a/Tool", "/a/App2.app"}},
        {Category::application, Fix::homebrew, {"/a/App2.app"}},
        {Category::library, Fix::homebrew, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roots(visibleRows(groups, c.category, c.fix, {})), c.expected);

    EXPECT_EQ(roots(visibleRows(groups, Category::application, std::nullopt,
                                {{SortColumn::fixRank, up}})),
              (std::vector<std::string>{"/a/App2.app", "/a/App1.app", "/a/App3.app"}));
}

TEST_F(FilterTest, GivenGroupsWeShouldCountEachUnderItsCategoryAndItsFix) {
    const FilterCounts counts = filterCounts(groups);
    EXPECT_EQ(counts.total, 5u);
    EXPECT_EQ(counts.of(Category::application), 3u);
    EXPECT_EQ(counts.of(Category::cliTool), 1u);
    EXPECT_EQ(counts.of(Category::library), 1u);
    EXPECT_EQ(counts.of(Category::driver), 0u);
    EXPECT_EQ(counts.of(Fix::homebrew), 2u);
    EXPECT_EQ(counts.of(Fix::manual), 1u);
    EXPECT_EQ(counts.of(Fix::keep), 1u);
    EXPECT_EQ(counts.of(Fix::apple), 1u);
    EXPECT_EQ(counts.of(Fix::macports), 0u);

    const FilterCounts none = filterCounts({});
    EXPECT_EQ(none.total, 0u);
    for (const auto category : allCategories) EXPECT_EQ(none.of(category), 0u);
    for (const auto fix : fixMenuOrder) EXPECT_EQ(none.of(fix), 0u);
}

}  // namespace
}  // namespace morvane
