#include "view/ToolbarState.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace morvane {

namespace {

// Choices before the first category or fix: "All", then the separator.
constexpr int leadingChoices = 2;

std::string counted(std::string_view label, std::size_t count) {
    return std::string(label) + " (" + std::to_string(count) + ")";
}

// The last component of the folder's path; "/" stays "/".
std::string folderName(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos || trimmed == "/") return trimmed;
    return trimmed.substr(slash + 1);
}

std::string removalLabel(std::size_t deletable) {
    std::string label = "Move to Trash";
    if (deletable > 0) label += " (" + std::to_string(deletable) + ")";
    return label;
}

}  // namespace

ToolbarState toolbarState(const ContentView& view) {
    const Scanner& scanner = view.scanner();
    const bool scanning = scanner.scanning();
    const FilterCounts counts = view.filterCounts();
    const std::size_t deletable = view.deletableSelection().size();

    ToolbarState state;
    state.showsStop = scanning;
    state.returnScans = !scanning;
    state.scopeEnabled = !scanning && !view.customRoot();
    state.folderLabel = view.customRoot() ? folderName(*view.customRoot()) : "Folder…";
    state.folderEnabled = !scanning;
    state.clearFolderShown = view.customRoot().has_value();
    state.clearFolderEnabled = !scanning;
    state.intelOnly = scanner.intelOnly();

    state.categoryMenu = {{counted("All", counts.total)}, {}};
    for (const Category category : allCategories)
        state.categoryMenu.push_back({counted(rawValue(category), counts.of(category))});
    const auto category = view.categoryFilter();
    state.categoryIndex = category ? leadingChoices + static_cast<int>(*category) : 0;

    state.fixMenu = {{"All fixes"}, {}};
    for (const Fix fix : fixMenuOrder)
        state.fixMenu.push_back({counted(rawValue(fix), counts.of(fix))});
    const auto fix = view.fixFilter();
    state.fixIndex = fix ? leadingChoices + static_cast<int>(*fix) : 0;

    const auto size = std::find(std::begin(sizeChoices), std::end(sizeChoices), view.fontDelta());
    state.sizeIndex =
        size == std::end(sizeChoices) ? -1 : static_cast<int>(size - std::begin(sizeChoices));

    state.removalLabel = removalLabel(deletable);
    state.removalEnabled = deletable > 0 && !scanning;
    state.exportEnabled = !scanner.groups().empty() && !scanning;
    return state;
}

std::optional<std::optional<Category>> categoryOfChoice(int index) {
    // "All": a choice of no filter, made in place (a copy of an empty optional reads its unset
    // value, which GCC warns of).
    if (index == 0) return std::optional<std::optional<Category>>(std::in_place, std::nullopt);
    const int position = index - leadingChoices;
    if (position < 0 || position >= static_cast<int>(allCategories.size())) return std::nullopt;
    return std::optional<Category>{allCategories[static_cast<std::size_t>(position)]};
}

std::optional<std::optional<Fix>> fixOfChoice(int index) {
    if (index == 0) return std::optional<std::optional<Fix>>(std::in_place, std::nullopt);
    const int position = index - leadingChoices;
    if (position < 0 || position >= static_cast<int>(fixMenuOrder.size())) return std::nullopt;
    return std::optional<Fix>{fixMenuOrder[static_cast<std::size_t>(position)]};
}

}  // namespace morvane
