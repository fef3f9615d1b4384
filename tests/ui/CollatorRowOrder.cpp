#include "ui/CollatorRowOrder.hpp"

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>
#include <algorithm>
#include <compare>
#include <numeric>
#include <optional>

namespace morvane::test {

namespace {

QString textValue(const BundleGroup& row, SortColumn column) {
    switch (column) {
        case SortColumn::categoryLabel:
            return QString::fromUtf8(row.categoryLabel().data(),
                                     static_cast<qsizetype>(row.categoryLabel().size()));
        case SortColumn::cpuSummary:
            return QString::fromStdString(row.cpuSummary());
        case SortColumn::name:
            return QString::fromStdString(row.name());
        default:
            return QString::fromStdString(row.root);
    }
}

double numberValue(const BundleGroup& row, SortColumn column) {
    switch (column) {
        case SortColumn::legacyCount:
            return static_cast<double>(row.legacyCount());
        case SortColumn::created:
            return row.created();
        default:
            return row.fixRank();
    }
}

// One column's values for every row, computed once per sort rather than once per comparison.
struct ColumnValues {
    SortDirection direction;
    std::vector<QCollatorSortKey> text;  // text columns
    std::vector<double> numbers;         // number columns

    [[nodiscard]] std::weak_ordering compare(std::size_t a, std::size_t b) const {
        // weak_order is a total order even for NaN, which a sort needs.
        const std::weak_ordering order =
            text.empty() ? std::weak_order(numbers[a], numbers[b]) : text[a].compare(text[b]) <=> 0;
        return direction == SortDirection::ascending ? order : 0 <=> order;
    }
};

ColumnValues columnValues(const std::vector<BundleGroup>& rows, SortKey key,
                          const QCollator& collator) {
    ColumnValues values{key.direction, {}, {}};
    if (isTextColumn(key.column)) {
        values.text.reserve(rows.size());
        for (const auto& row : rows)
            values.text.push_back(collator.sortKey(textValue(row, key.column)));
    } else {
        values.numbers.reserve(rows.size());
        for (const auto& row : rows) values.numbers.push_back(numberValue(row, key.column));
    }
    return values;
}

}  // namespace

QLocale collationLocale(const QLocale& userLocale) {
    if (userLocale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return userLocale;
}

std::vector<BundleGroup> sortedRows(std::vector<BundleGroup> rows, const SortOrder& order,
                                    const QLocale& locale) {
    if (order.empty() || rows.size() < 2) return rows;
    QCollator collator(collationLocale(locale));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);

    std::vector<ColumnValues> columns;
    columns.reserve(order.size());
    for (const auto& key : order) columns.push_back(columnValues(rows, key, collator));

    std::vector<std::size_t> positions(rows.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        for (const auto& column : columns) {
            const auto result = column.compare(a, b);
            if (result != 0) return result < 0;
        }
        return false;
    });

    std::vector<BundleGroup> sorted;
    sorted.reserve(rows.size());
    for (const auto position : positions) sorted.push_back(std::move(rows[position]));
    return sorted;
}

}  // namespace morvane::test
