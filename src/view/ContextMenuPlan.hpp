#pragma once

#include <optional>
#include <set>
#include <string>

#include "view/ContentView.hpp"

namespace morvane {

// The context menu of the row the user right-clicked.
struct ContextMenuPlan {
    BundleGroup group;
    std::string removalLabel;  // "Move Bundle to Trash…" or "Move to Trash…"
    bool removalEnabled = false;
};

inline constexpr const char* inspectItem = "Inspect Binaries…";
inline constexpr const char* revealItem = "Reveal in Finder";
inline constexpr const char* copyItem = "Copy Path";

// Built from the clicked row, also when it is one of several selected: any other selected row
// would surprise the user, and its removal still replaces the selection by that row alone. No
// plan (a menu without items) without a clicked row or when no group has its root.
[[nodiscard]] std::optional<ContextMenuPlan> contextMenuPlan(
    const ContentView& view, const std::optional<std::string>& clickedRoot);

}  // namespace morvane
