#include "view/ContextMenuPlan.hpp"

#include <algorithm>

#include "removal/Deletability.hpp"

namespace morvane {

std::optional<ContextMenuPlan> contextMenuPlan(const ContentView& view,
                                               const std::optional<std::string>& clickedRoot) {
    if (!clickedRoot) return std::nullopt;
    const auto& groups = view.scanner().groups();
    const auto group = std::find_if(groups.begin(), groups.end(),
                                    [&](const BundleGroup& g) { return g.root == *clickedRoot; });
    if (group == groups.end()) return std::nullopt;
    return ContextMenuPlan{*group, group->isBundle ? "Move Bundle to Trash…" : "Move to Trash…",
                           isDeletable(*group, view.scanner().signatures())};
}

}  // namespace morvane
