#include "window/ResultsColumns.hpp"

#include <algorithm>
#include <cmath>

#include "window/Theme.hpp"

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

SortOrder sortOrderAfterClick(const SortOrder& current, SortColumn clicked) {
    if (!current.empty() && current.front().column == clicked) {
        SortOrder reversed = current;
        reversed.front().direction = current.front().direction == SortDirection::ascending
                                         ? SortDirection::descending
                                         : SortDirection::ascending;
        return reversed;
    }
    SortOrder order{SortKey{clicked, SortDirection::ascending}};
    for (const SortKey& key : current)
        if (key.column != clicked) order.push_back(key);
    return order;
}

}  // namespace morvane
