#include "view/VisibleRows.hpp"

#include <deque>

#include "view/RowKeyJob.hpp"

namespace morvane {

namespace {

// Every row of `rows` as one job, its CPU keys made into `cpuKeys`.
RowKeyJob jobOf(const std::vector<const BundleGroup*>& rows, const SortOrder& order,
                const CollationKeys& keys, std::deque<std::string>& cpuKeys) {
    RowKeyJob job;
    job.order = order;
    job.rows.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BundleGroup& group = *rows[i];
        job.rows.push_back({i, job.roots.size(), group.root.size(), group.category, group.fix,
                            group.hits.size(), group.created(),
                            &cpuKeys.emplace_back(keys.key(group.cpuSummary()))});
        job.roots += group.root;
    }
    return job;
}

}  // namespace

// The keys and the sort of the rows a publication brings to the table, made for every row at
// once; RowKeys keeps the same order as rows come and go.
std::vector<BundleGroup> visibleRows(const std::vector<BundleGroup>& groups,
                                     std::optional<Category> categoryFilter,
                                     std::optional<Fix> fixFilter, const SortOrder& order,
                                     const std::string& locale) {
    std::vector<const BundleGroup*> rows;
    rows.reserve(groups.size());
    for (const auto& group : groups) {
        if (categoryFilter && group.category != *categoryFilter) continue;
        if (fixFilter && group.fix != *fixFilter) continue;
        rows.push_back(&group);
    }
    const CollationKeys keys(locale);
    std::deque<std::string> cpuKeys;  // the job points into it
    const auto block = makeRowKeys(jobOf(rows, order, keys, cpuKeys), keys);
    std::vector<BundleGroup> sorted;
    sorted.reserve(rows.size());
    for (const RowItem& item : block->sorted) sorted.push_back(*rows[item.position]);
    return sorted;
}

FilterCounts filterCounts(const std::vector<BundleGroup>& groups) {
    FilterCounts counts;
    counts.total = groups.size();
    for (const auto& group : groups) {
        ++counts.byCategory[static_cast<std::size_t>(group.category)];
        ++counts.byFix[static_cast<std::size_t>(group.fix)];
    }
    return counts;
}

}  // namespace morvane
