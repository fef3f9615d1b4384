#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>
#include <thread>

#include "view/KeyMaker.hpp"
#include "view/RowKeys.hpp"
#include "view/SortOrder.hpp"
#include "view/VisibleRows.hpp"

namespace morvane {
namespace {

BundleGroup group(std::string root, Category category, Fix fix, std::vector<ArchNames> archs,
                  double created = 0) {
    BundleGroup g;
    g.root = std::move(root);
    g.category = category;
    g.fix = fix;
    for (auto& names : archs) {
        BinaryHit hit;
        hit.path = g.root.str() + "/bin" + std::to_string(g.hits.size());
        hit.archs = std::move(names);
        hit.ctime = created;
        g.hits.push_back(std::move(hit));
    }
    return g;
}

std::vector<std::string> rootsAt(const std::vector<BundleGroup>& groups,
                                 const std::vector<std::size_t>& rows) {
    std::vector<std::string> roots;
    for (const std::size_t row : rows) roots.push_back(groups[row].root);
    return roots;
}

std::vector<std::string> rootsOf(const std::vector<BundleGroup>& groups) {
    std::vector<std::string> roots;
    for (const auto& g : groups) roots.push_back(g.root);
    return roots;
}

// Names that tell the collation rules apart: digits by value, case, accents, equal keys.
std::vector<BundleGroup> oddRows() {
    return {
        group("/Applications/App 10.app", Category::application, Fix::manual, {{"x86_64"}}, 30),
        group("/Applications/app 2.app", Category::application, Fix::homebrew, {{"i386"}}, 10),
        group("/Applications/Éclair.app", Category::application, Fix::keep, {{"x86_64"}, {"ppc"}}),
        group("/Applications/eclair.app", Category::application, Fix::manual, {{"x86_64"}}, 20),
        group("/usr/local/bin/Zeta", Category::cliTool, Fix::homebrew, {{"x86_64", "i386"}}, 5),
        group("/usr/local/bin/alpha", Category::cliTool, Fix::apple, {{}}),
        group("/Library/Extensions/B.kext", Category::driver, Fix::manual, {{"x86_64"}}, 30),
        group("/Library/Extensions/b.kext", Category::driver, Fix::manual, {{"x86_64"}}, 30)};
}

TEST(RowKeys, GivenEveryOrderAndFilterWeShouldShowTheRowsContentViewWouldShow) {
    const auto groups = oddRows();
    const std::string locale = "en_US";
    RowKeys keys(locale);
    constexpr auto up = SortDirection::ascending;
    constexpr auto down = SortDirection::descending;
    const std::vector<SortOrder> orders = {
        {},
        {{SortColumn::categoryLabel, up}},
        {{SortColumn::name, up}},
        {{SortColumn::name, down}, {SortColumn::categoryLabel, up}},
        {{SortColumn::root, up}},
        {{SortColumn::cpuSummary, up}, {SortColumn::created, down}},
        {{SortColumn::legacyCount, down}, {SortColumn::name, up}},
        {{SortColumn::fixRank, up}, {SortColumn::root, down}},
        {{SortColumn::created, up}},
    };
    const std::vector<std::pair<std::optional<Category>, std::optional<Fix>>> filters = {
        {std::nullopt, std::nullopt},
        {Category::application, std::nullopt},
        {std::nullopt, Fix::manual},
        {Category::driver, Fix::manual},
        {Category::plugin, std::nullopt}};
    for (const auto& order : orders)
        for (const auto& [category, fix] : filters) {
            keys.show(groups, category, fix, order);
            EXPECT_EQ(rootsAt(groups, keys.rows()),
                      rootsOf(visibleRows(groups, category, fix, order, locale)))
                << "order of " << order.size() << " keys";
        }
}

// What a user does to the same groups: header clicks in turn, then filters, each shown from the
// order kept by the step before it.
TEST(RowKeys, GivenClicksAndFilterChangesOnTheSameGroupsWeShouldKeepContentViewsOrder) {
    const auto groups = oddRows();
    const std::string locale = "en_US";
    RowKeys keys(locale);
    SortOrder order = {{SortColumn::categoryLabel, SortDirection::ascending}};
    std::optional<Category> category;
    std::optional<Fix> fix;
    keys.show(groups, category, fix, order);
    const auto expectSame = [&](const std::string& step) {
        EXPECT_EQ(rootsAt(groups, keys.rows()),
                  rootsOf(visibleRows(groups, category, fix, order, locale)))
            << step;
    };
    const auto click = [&](SortColumn column) {
        order = sortOrderAfterClick(order, column);
        keys.show(groups, category, fix, order, true);
        expectSame("click on column " + std::to_string(static_cast<int>(column)));
    };
    for (const SortColumn column :
         {SortColumn::name, SortColumn::name, SortColumn::fixRank, SortColumn::created,
          SortColumn::cpuSummary, SortColumn::categoryLabel, SortColumn::legacyCount,
          SortColumn::root, SortColumn::created, SortColumn::created})
        click(column);
    fix = Fix::manual;
    keys.show(groups, category, fix, order, true);
    expectSame("fix filter");
    click(SortColumn::name);
    category = Category::driver;
    keys.show(groups, category, fix, order, true);
    expectSame("both filters");
    fix.reset();
    category.reset();
    keys.show(groups, category, fix, order, true);
    expectSame("no filter");
    order = {{SortColumn::fixRank, SortDirection::descending}};  // not one click away
    keys.show(groups, category, fix, order, true);
    expectSame("a new order");
}

// A scan's publications add groups between the known ones, grow some and, in a regroup, drop or
// reorder them; the rows shown follow each.
TEST(RowKeys, GivenGroupsAddedGrownDroppedAndReorderedWeShouldShowThemInOrder) {
    const auto all = oddRows();
    const std::string locale = "en_US";
    RowKeys keys(locale);
    const SortOrder order = {{SortColumn::cpuSummary, SortDirection::ascending},
                             {SortColumn::name, SortDirection::descending}};
    std::vector<BundleGroup> groups = {all[0], all[4], all[6]};
    const auto expectSame = [&](const std::string& step) {
        keys.show(groups, std::nullopt, std::nullopt, order);
        EXPECT_EQ(rootsAt(groups, keys.rows()),
                  rootsOf(visibleRows(groups, std::nullopt, std::nullopt, order, locale)))
            << step;
        for (std::size_t row = 0; row < keys.rows().size(); ++row)
            EXPECT_EQ(keys.rowOf(groups[keys.rows()[row]].root), static_cast<int>(row)) << step;
    };
    expectSame("first batch");
    groups = {all[0], all[1], all[4], all[5], all[6], all[7]};
    expectSame("rows added between");
    groups[0].hits.push_back(all[5].hits.front());
    expectSame("a row grown");
    groups.erase(groups.begin() + 1);
    expectSame("a row dropped");
    std::reverse(groups.begin(), groups.end());
    groups.push_back(all[2]);
    expectSame("rows reordered");
    groups.clear();
    keys.clear();
    expectSame("a new scan");
}

TEST(RowKeys, GivenShownRowsWeShouldFindEachByRootAndForgetHiddenOnes) {
    const auto groups = oddRows();
    RowKeys keys;
    keys.show(groups, std::nullopt, std::nullopt, {{SortColumn::root, SortDirection::ascending}});
    for (std::size_t row = 0; row < keys.rows().size(); ++row)
        EXPECT_EQ(keys.rowOf(groups[keys.rows()[row]].root), static_cast<int>(row));
    keys.show(groups, Category::driver, std::nullopt, {});
    EXPECT_EQ(keys.rowOf("/usr/local/bin/Zeta"), -1);
    EXPECT_EQ(keys.rowOf("/Library/Extensions/b.kext"), 1);
    EXPECT_EQ(keys.rowOf("/nowhere"), -1);
}

TEST(RowKeys, GivenARowWhoseHitsGrewWeShouldSortByItsNewCpuSummary) {
    auto groups = oddRows();
    RowKeys keys;
    const SortOrder byCpu = {{SortColumn::cpuSummary, SortDirection::ascending}};
    keys.show(groups, std::nullopt, std::nullopt, byCpu);
    auto gained = groups[5].hits.front();  // B.kext gains a hit without CPU names…
    gained.archs = {"arm"};                // …say, one for "arm"
    groups[6].hits.push_back(gained);
    keys.show(groups, std::nullopt, std::nullopt, byCpu);
    EXPECT_EQ(rootsAt(groups, keys.rows()),
              rootsOf(visibleRows(groups, std::nullopt, std::nullopt, byCpu)));

    // Grown while the order reads neither the CPU summary nor the creation time, then sorted by
    // each.
    const SortOrder byName = {{SortColumn::name, SortDirection::ascending}};
    keys.show(groups, std::nullopt, std::nullopt, byName);
    auto earlier = groups[4].hits.front();  // App 10 gains "i386" and an earlier time
    earlier.ctime = 1;
    groups[0].hits.push_back(earlier);
    keys.show(groups, std::nullopt, std::nullopt, byName);
    for (const SortOrder& order :
         {byCpu, SortOrder{{SortColumn::created, SortDirection::ascending}}}) {
        keys.show(groups, std::nullopt, std::nullopt, byName, true);
        keys.show(groups, std::nullopt, std::nullopt, order, true);
        EXPECT_EQ(rootsAt(groups, keys.rows()),
                  rootsOf(visibleRows(groups, std::nullopt, std::nullopt, order)));
    }
}

// RowKeys whose new rows all wait for a job, with the jobs' keys made by hand at chosen moments.
class WaitingKeys {
  public:
    explicit WaitingKeys(const std::string& locale)
        : locale_(locale), keys_(locale, 0), made_(locale) {}

    // Shows the groups and takes the job they leave, if none is out; the rows shown must be the
    // rows ContentView would show of the groups whose keys are in.
    void show(const std::vector<BundleGroup>& groups, const SortOrder& order,
              std::optional<Category> category = std::nullopt, bool sameGroups = false) {
        keys_.show(groups, category, std::nullopt, order, sameGroups);
        if (!out_) out_ = keys_.takeJob();
        std::vector<BundleGroup> keyed;
        for (const auto& g : groups)
            if (keyed_.contains(g.root)) keyed.push_back(g);
        EXPECT_EQ(rootsAt(groups, keys_.rows()),
                  rootsOf(visibleRows(keyed, category, std::nullopt, order, locale_)));
        for (std::size_t row = 0; row < keys_.rows().size(); ++row)
            EXPECT_EQ(keys_.rowOf(groups[keys_.rows()[row]].root), static_cast<int>(row));
    }

    // Hands back the keys of the job out.
    void deliver() {
        ASSERT_TRUE(out_);
        for (const auto& row : out_->rows)
            keyed_.insert(out_->roots.substr(row.rootBegin, row.rootLength));
        keys_.addKeys(makeRowKeys(*out_, made_));
        out_.reset();
    }

    // Forgets every row, as a new scan does; the job out is made and handed back all the same.
    void clearWithJobOut() {
        keys_.clear();
        keyed_.clear();
        if (out_) keys_.addKeys(makeRowKeys(*out_, made_));
        out_.reset();
    }

    [[nodiscard]] bool jobOut() const { return out_.has_value(); }
    [[nodiscard]] bool waiting() const { return keys_.waiting(); }

  private:
    std::string locale_;
    RowKeys keys_;
    CollationKeys made_;  // as the worker's own
    std::set<std::string> keyed_;
    std::optional<RowKeyJob> out_;
};

// Rows whose keys are being made are left out, never shown out of order, and join in order when
// their keys come back, whatever was published, clicked or cleared meanwhile.
TEST(RowKeys, GivenRowsWaitingForTheirKeysWeShouldShowTheOthersInOrderAndAddThemWhenTheyCome) {
    const auto all = oddRows();
    const std::string locale = "en_US";
    const SortOrder byName = {{SortColumn::name, SortDirection::ascending}};
    const SortOrder byCategory = {{SortColumn::categoryLabel, SortDirection::ascending}};
    const SortOrder byCpu = {{SortColumn::cpuSummary, SortDirection::descending},
                             {SortColumn::categoryLabel, SortDirection::ascending}};
    WaitingKeys keys(locale);

    std::vector<BundleGroup> groups = {all[0], all[4], all[6]};
    keys.show(groups, byCategory);  // nothing has keys yet
    EXPECT_TRUE(keys.waiting());
    keys.deliver();
    keys.show(groups, byCategory, std::nullopt, true);  // for the groups they were taken from
    EXPECT_FALSE(keys.waiting());

    // Published while a job is out: the new rows wait for the next job.
    groups = {all[0], all[1], all[4], all[6]};
    keys.show(groups, byCategory);
    groups = {all[0], all[1], all[2], all[4], all[5], all[6], all[7]};
    groups[0].hits.push_back(all[5].hits.front());
    keys.show(groups, byCategory);
    keys.deliver();
    keys.show(groups, byCategory);  // all[1] joins; the job for the others goes out
    EXPECT_TRUE(keys.jobOut());

    // The order changes while the job is out: its rows came sorted by the old one.
    keys.show(groups, byCpu, std::nullopt, true);
    keys.show(groups, byName, Category::driver, true);
    keys.deliver();
    keys.show(groups, byName, Category::driver, true);
    keys.show(groups, byName);
    EXPECT_FALSE(keys.waiting());

    // Rows dropped and reordered while their keys are made.
    groups.push_back(all[3]);
    keys.show(groups, byName);
    std::reverse(groups.begin(), groups.end());
    groups.erase(groups.begin() + 2);
    keys.show(groups, byName);
    keys.deliver();
    keys.show(groups, byName);
    EXPECT_FALSE(keys.waiting());

    // A new scan while a job is out: its keys are of the rows forgotten and are dropped.
    groups = {group("/Applications/Fresh.app", Category::application, Fix::manual, {{"x86_64"}}),
              all[3]};
    keys.show(groups, byName);
    ASSERT_TRUE(keys.jobOut());
    keys.clearWithJobOut();
    keys.show(groups, byName);
    EXPECT_TRUE(keys.waiting());
    keys.deliver();
    keys.show(groups, byName);
    EXPECT_FALSE(keys.waiting());
}

// Many rows with equal sort values: the keys' block comes sorted by the groups' order of its job,
// which a publication may have changed since; ties still follow the groups' present order.
TEST(RowKeys, GivenTiedRowsReorderedWhileTheirKeysAreMadeWeShouldKeepTheGroupsOrderForTies) {
    const std::string locale = "en_US";
    const SortOrder byCategory = {{SortColumn::categoryLabel, SortDirection::ascending}};
    std::vector<BundleGroup> groups;
    for (int i = 0; i < 40; ++i)
        groups.push_back(group("/usr/local/bin/tool" + std::to_string(i), Category::cliTool,
                               Fix::manual, {{"x86_64"}}));
    WaitingKeys keys(locale);
    keys.show(groups, byCategory);
    std::rotate(groups.begin(), groups.begin() + 15, groups.end());
    keys.show(groups, byCategory);
    keys.deliver();
    keys.show(groups, byCategory);
    EXPECT_FALSE(keys.waiting());
}

TEST(RowKeys, GivenFewNewRowsWeShouldMakeTheirKeysAtOnceAndManyShouldWaitForAJob) {
    const auto groups = oddRows();
    const SortOrder byRoot = {{SortColumn::root, SortDirection::ascending}};
    RowKeys few(defaultCollationLocale(), groups.size());
    few.show(groups, std::nullopt, std::nullopt, byRoot);
    EXPECT_EQ(few.rows().size(), groups.size());
    EXPECT_FALSE(few.takeJob());

    RowKeys many(defaultCollationLocale(), groups.size() - 1);
    many.show(groups, std::nullopt, std::nullopt, byRoot);
    EXPECT_TRUE(many.rows().empty());
    const auto job = many.takeJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->rows.size(), groups.size());
    EXPECT_FALSE(many.takeJob());  // one job out at a time
}

// What clear() forgets is freed on the lane, so clear() must not wait for it: with the lane's
// thread held back until the end, the next scan's rows must show as they should, keys of a job
// taken before clear() must be refused, and the lane must free all of it before the RowKeys goes.
// Without a thread the same must hold, everything freed at once.
TEST(RowKeys, GivenTheLaneHeldBackClearShouldNotWaitForItAndTheNextRowsShouldShow) {
    const auto old = oddRows();
    const std::vector<BundleGroup> fresh = {
        group("/Applications/Fresh.app", Category::application, Fix::manual, {{"x86_64"}}),
        group("/usr/local/bin/fresh", Category::cliTool, Fix::homebrew, {{"i386"}})};
    const std::string locale = "en_US";
    const SortOrder byName = {{SortColumn::name, SortDirection::ascending}};
    for (const bool threadStarts : {true, false}) {
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        const ThreadStarter heldBack = [&](ThreadBody body) -> std::optional<std::jthread> {
            if (!threadStarts) return std::nullopt;
            return startSystemThread([released, body = std::move(body)](std::stop_token stop) {
                released.wait();
                body(std::move(stop));
            });
        };
        {
            RowKeys keys(locale, 0, heldBack);
            const CollationKeys made(locale);
            keys.show(old, std::nullopt, std::nullopt, byName);
            auto first = keys.takeJob();
            ASSERT_TRUE(first);
            keys.addKeys(makeRowKeys(*first, made));
            keys.show(old, std::nullopt, std::nullopt, byName, true);
            ASSERT_EQ(keys.rows().size(), old.size());

            keys.show(fresh, std::nullopt, std::nullopt, byName);
            auto late = keys.takeJob();  // out when the scan starts
            ASSERT_TRUE(late);
            keys.clear();
            keys.addKeys(makeRowKeys(*late, made));  // of the rows forgotten
            keys.show(fresh, std::nullopt, std::nullopt, byName);
            EXPECT_TRUE(keys.rows().empty());
            EXPECT_EQ(keys.rowOf(old.front().root), -1);
            auto next = keys.takeJob();
            ASSERT_TRUE(next);
            keys.addKeys(makeRowKeys(*next, made));
            keys.show(fresh, std::nullopt, std::nullopt, byName, true);
            EXPECT_EQ(rootsAt(fresh, keys.rows()),
                      rootsOf(visibleRows(fresh, std::nullopt, std::nullopt, byName, locale)))
                << threadStarts;
            release.set_value();
        }
    }
}

// A system that can create no other thread must not end the window: the keys are made at once.
TEST(KeyMaker, GivenNoThreadWeShouldMakeTheKeysAtOnceOnTheCallingThread) {
    const auto groups = oddRows();
    const SortOrder byRoot = {{SortColumn::root, SortDirection::ascending}};
    RowKeys keys(defaultCollationLocale(), 0);
    keys.show(groups, std::nullopt, std::nullopt, byRoot);
    auto job = keys.takeJob();
    ASSERT_TRUE(job);

    std::unique_ptr<RowKeyBlock> delivered;
    std::thread::id deliveredOn;
    KeyMaker maker(
        defaultCollationLocale(),
        [&](std::unique_ptr<RowKeyBlock> block) {
            delivered = std::move(block);
            deliveredOn = std::this_thread::get_id();
        },
        [](ThreadBody) { return std::optional<std::jthread>{}; });
    maker.make(std::move(*job));
    ASSERT_TRUE(delivered);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());

    keys.addKeys(std::move(delivered));
    keys.show(groups, std::nullopt, std::nullopt, byRoot, true);
    EXPECT_EQ(rootsAt(groups, keys.rows()), rootsOf(visibleRows(groups, std::nullopt, std::nullopt,
                                                                byRoot, defaultCollationLocale())));
}

}  // namespace
}  // namespace morvane
