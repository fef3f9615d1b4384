#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/CollatorRowOrder.hpp"
#include "view/VisibleRows.hpp"

// Qt collates with ICU on Linux only; elsewhere its collator follows other rules.
#ifdef __linux__

namespace morvane {
namespace {

std::vector<std::string> roots(const std::vector<BundleGroup>& rows) {
    std::vector<std::string> result;
    for (const auto& group : rows) result.push_back(group.root);
    return result;
}

// Names that tell collation rules apart (case, accents, digit runs, punctuation, letters that
// languages place differently, scripts beyond Latin), paired so that many rows tie on one key
// and differ on the next.
std::vector<BundleGroup> manyRows() {
    const std::vector<std::string> pieces = {
        "App",    "app",     "APP",  "Éclair", "eclair",   "Zeta", "zeta",   "Öl",      "ol",
        "a1",     "a01",     "a10",  "a2",     "v1.10",    "v1.9", "Tool-2", "Tool 10", "tool_3",
        "Straße", "strasse", "日本", "Ärger",  "Ångström", "x86",  ""};
    const std::vector<ArchNames> archs = {{"x86_64"}, {"i386"}, {"ppc"}, {"x86_64", "i386"}, {}};
    std::vector<BundleGroup> rows;
    std::size_t n = 0;
    for (const auto& first : pieces)
        for (const auto& second : {std::string("2"), std::string(" Pro"), std::string("")}) {
            BundleGroup group;
            const std::string name = first + second;
            group.root = n % 2 ? "/Applications/" + name + ".app" : "/usr/local/bin/" + name;
            group.category = allCategories[n % allCategories.size()];
            group.fix = fixMenuOrder[n % fixMenuOrder.size()];
            for (std::size_t i = 0; i <= n % 3; ++i) {
                BinaryHit hit;
                hit.path = group.root.str() + "/bin" + std::to_string(i);
                hit.archs = archs[(n + i) % archs.size()];
                hit.ctime = static_cast<double>((n * 7) % 5) * 1.0e8;
                group.hits.push_back(hit);
            }
            rows.push_back(group);
            ++n;
        }
    return rows;
}

TEST(CollatorOrder, GivenEveryOrderAndLocaleWeShouldSortAsQtsCollatorDoes) {
    const auto rows = manyRows();
    constexpr auto up = SortDirection::ascending;
    constexpr auto down = SortDirection::descending;
    const std::vector<SortOrder> orders = {
        {{SortColumn::name, up}},
        {{SortColumn::name, down}},
        {{SortColumn::root, up}},
        {{SortColumn::categoryLabel, up}, {SortColumn::name, up}},
        {{SortColumn::cpuSummary, down}, {SortColumn::root, up}},
        {{SortColumn::fixRank, up}, {SortColumn::name, down}},
        {{SortColumn::created, down}, {SortColumn::legacyCount, up}, {SortColumn::name, up}},
    };
    struct Locale {
        QLocale qt;
        std::string icu;
    };
    const std::vector<Locale> locales = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "en_US"},
        {QLocale(QLocale::German, QLocale::Germany), "de_DE"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "sv_SE"},
        {QLocale::c(), morvane::collationLocale("en_US_POSIX")},
    };
    for (const auto& locale : locales)
        for (const auto& order : orders)
            EXPECT_EQ(roots(visibleRows(rows, std::nullopt, std::nullopt, order, locale.icu)),
                      roots(test::sortedRows(rows, order, test::collationLocale(locale.qt))))
                << locale.icu << ", order of " << order.size() << " keys, first "
                << static_cast<int>(order.front().column);
}

}  // namespace
}  // namespace morvane

#endif
