#include "view/SortOrder.hpp"

namespace morvane {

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
