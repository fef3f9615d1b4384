#include "view/RowSort.hpp"

#include <algorithm>
#include <compare>
#include <numeric>
#include <optional>

namespace morvane {

namespace {

// Collation keys of one text sort key for the rows being sorted, side by side in one buffer so
// that comparing them touches little memory; most comparisons end at the first eight bytes after
// the prefix every key shares.
class TextColumn {
  public:
    explicit TextColumn(std::size_t rows) {
        offsets_.reserve(rows + 1);
        offsets_.push_back(0);
        heads_.reserve(rows);
    }

    void add(std::string_view key) {
        bytes_ += key;
        offsets_.push_back(bytes_.size());
    }

    // Called once every key is in.
    void finish() {
        std::size_t shared = offsets_.size() > 1 ? offsets_[1] : 0;
        for (std::size_t i = 1; i + 1 < offsets_.size(); ++i)
            shared = std::min(shared, commonLength(0, i, shared));
        shared_ = shared;
        for (std::size_t i = 0; i + 1 < offsets_.size(); ++i) heads_.push_back(head(i));
    }

    [[nodiscard]] std::weak_ordering compare(std::size_t a, std::size_t b) const {
        if (heads_[a] != heads_[b]) return heads_[a] <=> heads_[b];
        return key(a).compare(key(b)) <=> 0;
    }

  private:
    [[nodiscard]] std::string_view key(std::size_t i) const {
        return std::string_view(bytes_).substr(offsets_[i], offsets_[i + 1] - offsets_[i]);
    }

    [[nodiscard]] std::size_t commonLength(std::size_t a, std::size_t b, std::size_t limit) const {
        const std::string_view left = key(a);
        const std::string_view right = key(b);
        const std::size_t most = std::min({limit, left.size(), right.size()});
        std::size_t length = 0;
        while (length < most && left[length] == right[length]) ++length;
        return length;
    }

    // Eight bytes after the shared prefix, big-endian, zero-padded: orders as the bytes do.
    [[nodiscard]] std::uint64_t head(std::size_t i) const {
        const std::string_view rest = key(i).substr(std::min(shared_, key(i).size()));
        std::uint64_t value = 0;
        for (std::size_t j = 0; j < sizeof value; ++j)
            value = (value << 8) | (j < rest.size() ? static_cast<unsigned char>(rest[j]) : 0U);
        return value;
    }

    std::string bytes_;
    std::vector<std::size_t> offsets_;
    std::vector<std::uint64_t> heads_;
    std::size_t shared_ = 0;
};

struct NumberColumn {
    std::vector<double> values;
    [[nodiscard]] std::weak_ordering compare(std::size_t a, std::size_t b) const {
        // weak_order is a total order even for NaN, which a sort needs.
        return std::weak_order(values[a], values[b]);
    }
};

std::string_view textOf(const RowEntry& entry, SortColumn column, const CollationKeys& keys) {
    switch (column) {
        case SortColumn::categoryLabel:
            return keys.categoryKey(entry.category);
        case SortColumn::cpuSummary:
            return *entry.cpu;
        case SortColumn::name:
            return entry.name;
        default:
            return entry.rootKey;
    }
}

double numberOf(const RowEntry& entry, SortColumn column) {
    switch (column) {
        case SortColumn::legacyCount:
            return static_cast<double>(entry.hitCount);
        case SortColumn::created:
            return entry.created;
        default:
            return fixRank(entry.fix);
    }
}

// The items in [begin, end) sorted by the key at `keyIndex`, then each run of rows that key
// cannot tell apart by the next key, and so on.
void sortRuns(std::vector<RowItem>& items, std::size_t begin, std::size_t end,
              const SortOrder& order, std::size_t keyIndex, const CollationKeys& keys) {
    if (keyIndex >= order.size() || end - begin < 2) return;
    const SortKey key = order[keyIndex];
    const std::size_t count = end - begin;
    std::optional<TextColumn> text;
    NumberColumn numbers;
    if (isTextColumn(key.column)) {
        text.emplace(count);
        for (std::size_t i = begin; i < end; ++i)
            text->add(textOf(*items[i].entry, key.column, keys));
        text->finish();
    } else {
        numbers.values.reserve(count);
        for (std::size_t i = begin; i < end; ++i)
            numbers.values.push_back(numberOf(*items[i].entry, key.column));
    }
    const auto compare = [&](std::size_t a, std::size_t b) {
        const std::weak_ordering result = text ? text->compare(a, b) : numbers.compare(a, b);
        return key.direction == SortDirection::ascending ? result : 0 <=> result;
    };

    std::vector<std::size_t> local(count);
    std::iota(local.begin(), local.end(), std::size_t{0});
    std::stable_sort(local.begin(), local.end(),
                     [&](std::size_t a, std::size_t b) { return compare(a, b) < 0; });
    std::vector<RowItem> sorted;
    sorted.reserve(count);
    for (const std::size_t i : local) sorted.push_back(items[begin + i]);
    std::copy(sorted.begin(), sorted.end(), items.begin() + static_cast<std::ptrdiff_t>(begin));

    for (std::size_t run = 0; run < count;) {
        std::size_t next = run + 1;
        while (next < count && compare(local[run], local[next]) == 0) ++next;
        sortRuns(items, begin + run, begin + next, order, keyIndex + 1, keys);
        run = next;
    }
}

}  // namespace

void sortRows(std::vector<RowItem>& items, const SortOrder& order, const CollationKeys& keys) {
    sortRuns(items, 0, items.size(), order, 0, keys);
}

bool rowPrecedes(const RowItem& a, const RowItem& b, const SortOrder& order,
                 const CollationKeys& keys) {
    for (const SortKey& key : order) {
        const std::weak_ordering result =
            isTextColumn(key.column)
                ? textOf(*a.entry, key.column, keys).compare(textOf(*b.entry, key.column, keys)) <=>
                      0
                : std::weak_order(numberOf(*a.entry, key.column), numberOf(*b.entry, key.column));
        if (result != 0) return key.direction == SortDirection::ascending ? result < 0 : result > 0;
    }
    return a.position < b.position;
}

}  // namespace morvane
