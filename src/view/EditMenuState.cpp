#include "view/EditMenuState.hpp"

namespace morvane {

namespace {

bool passesFilters(const ContentView& view, const BundleGroup& group) {
    return (!view.categoryFilter() || group.category == *view.categoryFilter()) &&
           (!view.fixFilter() || group.fix == *view.fixFilter());
}

}  // namespace

EditMenuState editMenuState(const ContentView& view) {
    EditMenuState state;
    state.deleteEnabled = !view.deletableSelection().empty();
    std::string key;
    for (const BundleGroup& group : view.scanner().groups()) {
        if (!passesFilters(view, group)) continue;
        state.selectAllEnabled = true;
        if (containsRoot(view.selection(), group.root, key)) {
            state.copyPathEnabled = true;
            break;
        }
    }
    return state;
}

std::string selectedPathsText(const ContentView& view) {
    std::string text;
    std::string key;
    for (const BundleGroup& group : view.visibleRows()) {
        if (!containsRoot(view.selection(), group.root, key)) continue;
        if (!text.empty()) text += '\n';
        text += group.root;
    }
    return text;
}

std::set<std::string> shownRoots(const ContentView& view) {
    std::set<std::string> roots;
    for (const BundleGroup& group : view.scanner().groups())
        if (passesFilters(view, group)) roots.insert(group.root);
    return roots;
}

}  // namespace morvane
