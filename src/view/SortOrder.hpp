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

}  // namespace morvane
