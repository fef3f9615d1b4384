#pragma once

#include <array>
#include <compare>
#include <optional>
#include <string_view>

namespace morvane {

// The kind of item a row is. Declared in the order the category filter offers them.
enum class Category { application, driver, plugin, library, cliTool, helper, other };

inline constexpr std::array<Category, 7> allCategories = {
    Category::application, Category::driver, Category::plugin, Category::library,
    Category::cliTool,     Category::helper, Category::other};

// The text shown to the user and written to files, such as "Driver / Ext".
[[nodiscard]] std::string_view rawValue(Category category);
// Exact, case-sensitive match of a raw value; absent otherwise.
[[nodiscard]] std::optional<Category> categoryFromRawValue(std::string_view text);
// Categories order by their raw values as strings, not by declaration.
[[nodiscard]] std::strong_ordering compareCategories(Category a, Category b);
[[nodiscard]] inline bool categoryLess(Category a, Category b) {
    return compareCategories(a, b) < 0;
}

}  // namespace morvane
