#pragma once

#include <optional>
#include <set>
#include <string>

#include "ui/ContentView.hpp"

namespace morvane {

// The context menu of the rows the user right-clicked, built from one row of that set.
struct ContextMenuPlan {
    BundleGroup group;
    std::string removalLabel;  // "Move Bundle to Trash…" or "Move to Trash…"
    bool removalEnabled = false;
};

inline constexpr const char* inspectItem = "Inspect Binaries…";
inline constexpr const char* revealItem = "Reveal in Finder";
inline constexpr const char* copyItem = "Copy Path";

// The clicked row, or the whole selection when the clicked row is selected; the menu is built
// from that set's first root. No plan (a menu without items) when the set is empty or no group
// has that root.
[[nodiscard]] std::optional<ContextMenuPlan> contextMenuPlan(
    const ContentView& view, const std::optional<std::string>& clickedRoot);

}  // namespace morvane
