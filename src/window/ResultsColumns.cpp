#include "window/ResultsColumns.hpp"

#include <algorithm>
#include <cmath>

#include "widgets/Theme.hpp"

namespace morvane {

namespace {

// Columns grow a little faster than the text, so larger sizes keep some air.
constexpr double widthAllowance = 1.06;

}  // namespace

double scaledWidth(double base, int fontDelta) {
    return base * (theme::baseFontSize + fontDelta) / theme::baseFontSize * widthAllowance;
}

int columnWidth(double base, int fontDelta) {
    return static_cast<int>(std::lround(scaledWidth(base, fontDelta)));
}

int clampedItemWidth(int width, int fontDelta) {
    return std::clamp(width, columnWidth(itemMinimumWidth, fontDelta),
                      std::max(columnWidth(itemMinimumWidth, fontDelta),
                               columnWidth(itemMaximumWidth, fontDelta)));
}

namespace {

// How far the layout has given way.
enum class GiveWay { none, narrowVendorAndCpu, hideProtected, hideCreated, shrinkItem };

constexpr std::size_t indexOf(ResultsColumn column) { return static_cast<std::size_t>(column); }

ColumnWidths widthsGivingWay(GiveWay step, int fontDelta, int itemWidth) {
    ColumnWidths widths{};
    for (std::size_t i = 0; i + 1 < resultsColumns.size(); ++i)
        widths[i] = columnWidth(resultsColumns[i].baseWidth, fontDelta);
    widths[indexOf(ResultsColumn::item)] = itemWidth;
    if (step >= GiveWay::narrowVendorAndCpu) {
        widths[indexOf(ResultsColumn::vendor)] = columnWidth(narrowVendorWidth, fontDelta);
        widths[indexOf(ResultsColumn::cpu)] = columnWidth(narrowCpuWidth, fontDelta);
    }
    if (step >= GiveWay::hideProtected) widths[indexOf(ResultsColumn::protection)] = 0;
    if (step >= GiveWay::hideCreated) widths[indexOf(ResultsColumn::created)] = 0;
    if (step >= GiveWay::shrinkItem)
        widths[indexOf(ResultsColumn::item)] =
            std::min(itemWidth, columnWidth(itemMinimumWidth, fontDelta));
    return widths;
}

}  // namespace

ColumnWidths fittedColumnWidths(int available, int fontDelta, int itemWidth, bool itemDragged) {
    const int pathMinimum = columnWidth(pathMinimumWidth, fontDelta);
    ColumnWidths widths{};
    for (const GiveWay step : {GiveWay::none, GiveWay::narrowVendorAndCpu, GiveWay::hideProtected,
                               GiveWay::hideCreated, GiveWay::shrinkItem}) {
        if (step == GiveWay::shrinkItem && itemDragged) break;
        widths = widthsGivingWay(step, fontDelta, itemWidth);
        int used = 0;
        for (const int width : widths) used += width;
        widths.back() = std::max(pathMinimum, available - used);
        if (available - used >= pathMinimum) break;
    }
    return widths;
}

}  // namespace morvane
