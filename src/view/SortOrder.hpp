#pragma once

#include <vector>

namespace morvane {

// The row values the results table can sort by.
enum class SortColumn { categoryLabel, cpuSummary, legacyCount, created, fixRank, name, root };

enum class SortDirection { ascending, descending };

struct SortKey {
    SortColumn column = SortColumn::categoryLabel;
    SortDirection direction = SortDirection::ascending;

    bool operator==(const SortKey&) const = default;
};

// The first key decides; each later key only breaks ties of the keys before it.
using SortOrder = std::vector<SortKey>;

// Text columns (category label, CPU summary, name, root) are collated; the others compare as
// numbers.
[[nodiscard]] constexpr bool isTextColumn(SortColumn column) {
    return column == SortColumn::categoryLabel || column == SortColumn::cpuSummary ||
           column == SortColumn::name || column == SortColumn::root;
}

// The sort order after a click on the header of `clicked`: that key first, ascending, or reversed
// when it already was first; earlier keys follow as tie-breakers without repeats.
[[nodiscard]] SortOrder sortOrderAfterClick(const SortOrder& current, SortColumn clicked);

}  // namespace morvane
