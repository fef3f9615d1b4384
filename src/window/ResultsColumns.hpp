#pragma once

#include <array>
#include <optional>

#include "ui/SortOrder.hpp"

namespace morvane {

// The results table's columns, left to right.
enum class ResultsColumn {
    reveal,
    category,
    cpu,
    components,
    created,
    vendor,
    fix,
    protection,
    item,
    path
};

struct ColumnSpec {
    ResultsColumn column;
    const char* header;                 // exact, arrow included
    std::optional<SortColumn> sortKey;  // none: the header does not sort
    double baseWidth;                   // points before the text-size scale; the item's ideal
};

inline constexpr std::array<ColumnSpec, 10> resultsColumns = {{
    {ResultsColumn::reveal, "", std::nullopt, 34},
    {ResultsColumn::category, "Category ↕", SortColumn::categoryLabel, 94},
    {ResultsColumn::cpu, "CPU ↕", SortColumn::cpuSummary, 160},
    {ResultsColumn::components, "Components ↕", SortColumn::legacyCount, 120},
    {ResultsColumn::created, "Created ↕", SortColumn::created, 96},
    {ResultsColumn::vendor, "Vendor", std::nullopt, 140},
    {ResultsColumn::fix, "Fix ↕", SortColumn::fixRank, 108},
    {ResultsColumn::protection, "Protected", std::nullopt, 70},
    {ResultsColumn::item, "Item ↕", SortColumn::name, 220},
    {ResultsColumn::path, "Path ↕", SortColumn::root, 0},
}};

// The item column's limits in points, before the scale; it starts at its ideal (baseWidth).
inline constexpr double itemMinimumWidth = 150;
inline constexpr double itemMaximumWidth = 340;

// A column width of `base` points scaled with the list text size: base × (13 + delta) / 13 × 1.06.
[[nodiscard]] double scaledWidth(double base, int fontDelta);
// The same, rounded to whole pixels.
[[nodiscard]] int columnWidth(double base, int fontDelta);
// A dragged item width kept within its scaled limits.
[[nodiscard]] int clampedItemWidth(int width, int fontDelta);

// The sort order after a click on the header of `clicked`: that key first, ascending, or reversed
// when it already was first; earlier keys follow as tie-breakers without repeats.
[[nodiscard]] SortOrder sortOrderAfterClick(const SortOrder& current, SortColumn clicked);

}  // namespace morvane
