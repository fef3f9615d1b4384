#include "model/Category.hpp"

#include <utility>

namespace morvane {

namespace {
constexpr std::array<std::pair<Category, std::string_view>, 7> rawValues = {{
    {Category::application, "App"},
    {Category::driver, "Driver / Ext"},
    {Category::plugin, "Plug-in"},
    {Category::library, "Library"},
    {Category::cliTool, "CLI tool"},
    {Category::helper, "Helper"},
    {Category::other, "Other"},
}};
}  // namespace

std::string_view rawValue(Category category) {
    return rawValues[static_cast<std::size_t>(category)].second;
}

std::optional<Category> categoryFromRawValue(std::string_view text) {
    for (const auto& [category, raw] : rawValues)
        if (raw == text) return category;
    return std::nullopt;
}

std::strong_ordering compareCategories(Category a, Category b) {
    return rawValue(a) <=> rawValue(b);
}

}  // namespace morvane
