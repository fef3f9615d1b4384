#pragma once

#include <optional>
#include <string>
#include <vector>

#include "view/ContentView.hpp"

namespace morvane {

// One choice of a toolbar pop-up menu; an empty text marks a separator.
struct MenuChoice {
    std::string text;
    bool operator==(const MenuChoice&) const = default;
};

// Every toolbar control's label and enablement, as the window's state has them now.
struct ToolbarState {
    bool showsStop = false;  // Stop replaces Scan while scanning
    bool returnScans = false;
    bool scopeEnabled = false;
    std::string folderLabel;
    bool folderEnabled = false;
    bool clearFolderShown = false;
    bool clearFolderEnabled = false;
    bool intelOnly = false;
    std::vector<MenuChoice> categoryMenu;  // "All (N)", separator, one per category
    int categoryIndex = 0;                 // the current choice's index in categoryMenu
    std::vector<MenuChoice> fixMenu;       // "All fixes", separator, one per fix
    int fixIndex = 0;
    int sizeIndex = -1;  // Small, Medium, Large; -1 for a size none of them is
    std::string removalLabel;
    bool removalEnabled = false;
    bool exportEnabled = false;

    bool operator==(const ToolbarState&) const = default;
};

// The list text sizes the size menu offers, in its order.
inline constexpr int sizeChoices[] = {0, 4, 8};
inline constexpr const char* sizeLabels[] = {"Small", "Medium", "Large"};

[[nodiscard]] ToolbarState toolbarState(const ContentView& view);

// What a choice at `index` of the menus above selects; the separator and out-of-range indices
// select nothing (absent).
[[nodiscard]] std::optional<std::optional<Category>> categoryOfChoice(int index);
[[nodiscard]] std::optional<std::optional<Fix>> fixOfChoice(int index);

}  // namespace morvane
