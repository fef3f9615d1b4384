#pragma once

#include <array>
#include <optional>

#include "view/SortOrder.hpp"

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

// What gives way, in this order, when the table is too narrow for every column at its width and
// the item and path still on screen: the vendor and CPU columns narrow, then the protected and
// created columns go, then the item column shrinks to its minimum.
inline constexpr double narrowVendorWidth = 90;
inline constexpr double narrowCpuWidth = 100;
// The room the path keeps, in points before the scale, before anything gives way for it.
inline constexpr double pathMinimumWidth = 110;

// The widths of the columns in a table `available` pixels wide, the path's last; a hidden column
// is 0 wide. `itemWidth` is the item column's width as it stands: its ideal, which may shrink,
// or one the user dragged, which stays.
// When even the narrowest layout leaves the path less than its minimum, the path gets its minimum
// and the table scrolls.
using ColumnWidths = std::array<int, resultsColumns.size()>;
[[nodiscard]] ColumnWidths fittedColumnWidths(int available, int fontDelta, int itemWidth,
                                              bool itemDragged);

// A column width of `base` points scaled with the list text size: base × (13 + delta) / 13 × 1.06.
[[nodiscard]] double scaledWidth(double base, int fontDelta);
// The same, rounded to whole pixels.
[[nodiscard]] int columnWidth(double base, int fontDelta);
// A dragged item width kept within its scaled limits.
[[nodiscard]] int clampedItemWidth(int width, int fontDelta);

}  // namespace morvane
