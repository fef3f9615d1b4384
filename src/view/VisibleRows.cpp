#include "view/VisibleRows.hpp"

#include "ui/RowOrder.hpp"

namespace morvane {

std::vector<BundleGroup> visibleRows(const std::vector<BundleGroup>& groups,
                                     std::optional<Category> categoryFilter,
                                     std::optional<Fix> fixFilter, const SortOrder& order,
                                     const QLocale& locale) {
    std::vector<BundleGroup> rows;
    rows.reserve(groups.size());
    for (const auto& group : groups) {
        if (categoryFilter && group.category != *categoryFilter) continue;
        if (fixFilter && group.fix != *fixFilter) continue;
        rows.push_back(group);
    }
    return sortedRows(std::move(rows), order, locale);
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
