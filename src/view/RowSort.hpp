#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "model/Category.hpp"
#include "model/Fix.hpp"
#include "view/CollationKeys.hpp"
#include "view/SortOrder.hpp"

namespace morvane {

// One row's sort values: its collation keys, made once, and the values it was last seen with.
struct RowEntry {
    static constexpr std::size_t nowhere = std::numeric_limits<std::size_t>::max();

    std::string_view root;             // the root itself, the row's identity
    std::string_view name;             // collation key of the name
    std::string_view rootKey;          // collation key of the root
    const std::string* cpu = nullptr;  // collation key of the CPU summary; never moves
    double created = 0;                // the row's creation time
    std::size_t hitCount = 0;          // the row's hits
    // `cpu` and `created` are not yet made for these hits: no order asked for them since.
    bool valuesStale = false;
    Category category = Category::other;
    Fix fix = Fix::manual;
    // Kept by the main thread: where the row was last shown.
    std::size_t position = nowhere;  // in the groups last shown
    int row = -1;                    // the row showing it, valid in generation `shown`
    std::uint64_t shown = 0;
    bool presorted = false;  // arrived sorted with others, not yet placed
};

// A row to sort: its position in the groups (ties keep that order) and its values.
struct RowItem {
    std::size_t position;
    RowEntry* entry;
};

// Stable sort of `items` by `order` (ties keep the items' order), comparing only bytes: a key's
// values are gathered only for the rows the keys before it left tied.
void sortRows(std::vector<RowItem>& items, const SortOrder& order, const CollationKeys& keys);

// Whether `a` comes before `b`: the keys in turn, then the positions.
[[nodiscard]] bool rowPrecedes(const RowItem& a, const RowItem& b, const SortOrder& order,
                               const CollationKeys& keys);

}  // namespace morvane
