#include "window/RowKeys.hpp"

#include <algorithm>
#include <compare>
#include <numeric>

#include "ui/RowOrder.hpp"

namespace morvane {

namespace {

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::weak_ordering directed(std::weak_ordering order, SortDirection direction) {
    return direction == SortDirection::ascending ? order : 0 <=> order;
}

// One sort key's values for the filtered rows, by their position in the filtered list.
struct KeyColumn {
    SortDirection direction;
    std::vector<const QCollatorSortKey*> text;
    std::vector<double> numbers;

    [[nodiscard]] std::weak_ordering compare(std::size_t a, std::size_t b) const {
        const std::weak_ordering order = text.empty()
                                             ? std::weak_order(numbers[a], numbers[b])
                                             : text[a]->compare(*text[b]) <=> 0;
        return directed(order, direction);
    }
};

bool isTextColumn(SortColumn column) {
    return column == SortColumn::categoryLabel || column == SortColumn::cpuSummary ||
           column == SortColumn::name || column == SortColumn::root;
}

double numberOf(const BundleGroup& group, SortColumn column) {
    switch (column) {
        case SortColumn::legacyCount:
            return static_cast<double>(group.legacyCount());
        case SortColumn::created:
            return group.created();
        default:
            return group.fixRank();
    }
}

}  // namespace

RowKeys::RowKeys(const QLocale& locale) : collator_(collationLocale(locale)) {
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    for (const Category category : allCategories)
        categoryKeys_.push_back(collator_.sortKey(qText(rawValue(category))));
}

void RowKeys::add(const std::vector<BundleGroup>& groups) {
    for (const auto& group : groups) static_cast<void>(entryOf(group));
}

void RowKeys::clear() {
    entries_.clear();
    cpuKeys_.clear();
}

const QCollatorSortKey& RowKeys::cpuKey(const std::string& summary) {
    auto found = cpuKeys_.find(summary);
    if (found == cpuKeys_.end())
        found = cpuKeys_.emplace(summary, collator_.sortKey(qText(summary))).first;
    return found->second;
}

const RowKeys::Entry& RowKeys::entryOf(const BundleGroup& group) {
    auto found = entries_.find(group.root);
    if (found == entries_.end()) {
        Entry entry{collator_.sortKey(qText(group.name())), collator_.sortKey(qText(group.root)),
                    &cpuKey(group.cpuSummary()), group.hits.size()};
        return entries_.emplace(group.root, std::move(entry)).first->second;
    }
    // A row's hits change only by growing during a scan or by a regroup that adds or drops some.
    if (found->second.hitCount != group.hits.size()) {
        found->second.cpu = &cpuKey(group.cpuSummary());
        found->second.hitCount = group.hits.size();
    }
    return found->second;
}

std::vector<std::size_t> RowKeys::visibleRows(const std::vector<BundleGroup>& groups,
                                              std::optional<Category> categoryFilter,
                                              std::optional<Fix> fixFilter,
                                              const SortOrder& order) {
    std::vector<std::size_t> rows;
    rows.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (categoryFilter && groups[i].category != *categoryFilter) continue;
        if (fixFilter && groups[i].fix != *fixFilter) continue;
        rows.push_back(i);
    }
    if (order.empty() || rows.size() < 2) return rows;

    std::vector<KeyColumn> columns;
    for (const SortKey& key : order) {
        KeyColumn column{key.direction, {}, {}};
        if (isTextColumn(key.column))
            column.text.reserve(rows.size());
        else
            column.numbers.reserve(rows.size());
        for (const std::size_t row : rows) {
            const BundleGroup& group = groups[row];
            switch (key.column) {
                case SortColumn::categoryLabel:
                    column.text.push_back(&categoryKeys_[static_cast<std::size_t>(group.category)]);
                    break;
                case SortColumn::cpuSummary:
                    column.text.push_back(entryOf(group).cpu);
                    break;
                case SortColumn::name:
                    column.text.push_back(&entryOf(group).name);
                    break;
                case SortColumn::root:
                    column.text.push_back(&entryOf(group).root);
                    break;
                default:
                    column.numbers.push_back(numberOf(group, key.column));
            }
        }
        columns.push_back(std::move(column));
    }

    std::vector<std::size_t> positions(rows.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        for (const auto& column : columns) {
            const auto result = column.compare(a, b);
            if (result != 0) return result < 0;
        }
        return false;
    });
    std::vector<std::size_t> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t position : positions) sorted.push_back(rows[position]);
    return sorted;
}

}  // namespace morvane
