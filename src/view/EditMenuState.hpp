#pragma once

#include <set>
#include <string>

#include "view/ContentView.hpp"

namespace morvane {

inline constexpr const char* deleteItem = "Delete";
inline constexpr const char* copyPathItem = "Copy Path";
inline constexpr const char* selectAllItem = "Select All";

// Which Edit menu items may act, as the window's state has it now.
struct EditMenuState {
    // As the Delete key acts: something selected is deletable, scanning or not.
    bool deleteEnabled = false;
    // A selected row is shown in the table.
    bool copyPathEnabled = false;
    // The table shows at least one row.
    bool selectAllEnabled = false;

    bool operator==(const EditMenuState&) const = default;
};

[[nodiscard]] EditMenuState editMenuState(const ContentView& view);

// The paths of the selected rows the table shows, in its order, one per line.
[[nodiscard]] std::string selectedPathsText(const ContentView& view);

// The roots of every row the table shows.
[[nodiscard]] std::set<std::string> shownRoots(const ContentView& view);

}  // namespace morvane
