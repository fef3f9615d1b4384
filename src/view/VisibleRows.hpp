#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/BundleGroup.hpp"
#include "model/Category.hpp"
#include "model/Fix.hpp"
#include "view/CollationKeys.hpp"
#include "view/SortOrder.hpp"

namespace morvane {

// The rows the results table shows: `groups` in their published order, narrowed to the category
// and then to the fix when those filters are set, then sorted by `order` (ties keep that order)
// with the table's own sort: text keys (category label, CPU summary, name, root) compare the way a
// file browser orders names (case-insensitive, by the locale's collation, runs of digits by their
// value), number keys (component count, creation time, fix rank) numerically.
[[nodiscard]] std::vector<BundleGroup> visibleRows(
    const std::vector<BundleGroup>& groups, std::optional<Category> categoryFilter,
    std::optional<Fix> fixFilter, const SortOrder& order,
    const std::string& locale = defaultCollationLocale());

// The fixes in declaration order, as the fix filter menu lists them.
inline constexpr std::array<Fix, 5> fixMenuOrder = {Fix::apple, Fix::homebrew, Fix::macports,
                                                    Fix::manual, Fix::keep};

// How many groups the filter menus offer for each choice, always counted over every group.
struct FilterCounts {
    std::size_t total = 0;
    std::array<std::size_t, allCategories.size()> byCategory{};
    std::array<std::size_t, fixMenuOrder.size()> byFix{};

    [[nodiscard]] std::size_t of(Category category) const {
        return byCategory[static_cast<std::size_t>(category)];
    }
    [[nodiscard]] std::size_t of(Fix fix) const { return byFix[static_cast<std::size_t>(fix)]; }
};

// Counts every group once under its category and once under its fix, whatever the filters are.
[[nodiscard]] FilterCounts filterCounts(const std::vector<BundleGroup>& groups);

}  // namespace morvane
