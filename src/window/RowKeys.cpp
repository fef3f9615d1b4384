#include "window/RowKeys.hpp"

#include <unicode/ustring.h>

#include <algorithm>
#include <compare>
#include <cstring>
#include <numeric>

#include "ui/RowOrder.hpp"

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

    void add(const std::string& key) {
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
        const std::string_view left = key(a);
        const std::string_view right = key(b);
        return left.compare(right) <=> 0;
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

bool isTextColumn(SortColumn column) {
    return column == SortColumn::categoryLabel || column == SortColumn::cpuSummary ||
           column == SortColumn::name || column == SortColumn::root;
}

}  // namespace

double RowKeys::numberOf(const BundleGroup& group, const Entry& entry, SortColumn column) {
    switch (column) {
        case SortColumn::legacyCount:
            return static_cast<double>(group.legacyCount());
        case SortColumn::created:
            return entry.created;
        default:
            return group.fixRank();
    }
}

RowKeys::RowKeys(const QLocale& locale) {
    // The rules QCollator applies for the window's sort: numeric mode, case-insensitive.
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray name = collationLocale(locale).bcp47Name().toLatin1();
    collator_ = ucol_open(name.constData(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator_ = ucol_open("", &status);
    }
    ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    ucol_setAttribute(collator_, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    for (const Category category : allCategories)
        categoryKeys_.push_back(collationKey(rawValue(category)));
}

RowKeys::~RowKeys() {
    if (collator_) ucol_close(collator_);
}

std::string RowKeys::collationKey(std::string_view text) const {
    const QString utf16 = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const auto* characters = reinterpret_cast<const UChar*>(utf16.utf16());
    const auto length = static_cast<int32_t>(utf16.size());
    std::string key(static_cast<std::size_t>(text.size()) * 2 + 16, '\0');
    int32_t needed =
        ucol_getSortKey(collator_, characters, length, reinterpret_cast<uint8_t*>(key.data()),
                        static_cast<int32_t>(key.size()));
    if (needed > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(needed));
        needed = ucol_getSortKey(collator_, characters, length,
                                 reinterpret_cast<uint8_t*>(key.data()), needed);
    }
    // The key ends with a zero byte, which adds nothing to the order.
    key.resize(needed > 0 ? static_cast<std::size_t>(needed) - 1 : 0);
    return key;
}

void RowKeys::clear() {
    byPosition_.clear();
    entries_.clear();
    cpuKeys_.clear();
    rows_.clear();
}

const std::string& RowKeys::cpuKey(const std::string& summary) {
    auto found = cpuKeys_.find(summary);
    if (found == cpuKeys_.end()) found = cpuKeys_.emplace(summary, collationKey(summary)).first;
    return found->second;
}

RowKeys::Entry& RowKeys::entryOf(const BundleGroup& group) {
    auto found = entries_.find(group.root);
    if (found == entries_.end()) {
        Entry entry{collationKey(group.name()), collationKey(group.root),
                    &cpuKey(group.cpuSummary()), group.created(), group.hits.size()};
        const auto placed = entries_.emplace(group.root, std::move(entry)).first;
        placed->second.key = &placed->first;
        return placed->second;
    }
    // A row's hits change only by growing during a scan or by a regroup that adds or drops some.
    if (found->second.hitCount != group.hits.size()) {
        found->second.cpu = &cpuKey(group.cpuSummary());
        found->second.created = group.created();
        found->second.hitCount = group.hits.size();
    }
    return found->second;
}

int RowKeys::rowOf(const std::string& root) const {
    const auto found = entries_.find(root);
    if (found == entries_.end() || found->second.shown != generation_) return -1;
    return found->second.row;
}

void RowKeys::show(const std::vector<BundleGroup>& groups, std::optional<Category> categoryFilter,
                   std::optional<Fix> fixFilter, const SortOrder& order, bool sameGroups) {
    ++generation_;
    // While the groups stay as they are (a sort or a filter change), their entries are known by
    // position, without looking a root up; otherwise each position is checked.
    sameGroups = sameGroups && byPosition_.size() == groups.size();
    byPosition_.resize(groups.size(), nullptr);
    std::vector<Item> items;
    items.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        Entry* entry = byPosition_[i];
        if (!sameGroups &&
            (!entry || entry->hitCount != groups[i].hits.size() || *entry->key != groups[i].root))
            entry = byPosition_[i] = &entryOf(groups[i]);
        if (categoryFilter && groups[i].category != *categoryFilter) continue;
        if (fixFilter && groups[i].fix != *fixFilter) continue;
        items.push_back({i, entry});
    }
    sortRuns(groups, items, 0, items.size(), order, 0);
    rows_.clear();
    rows_.reserve(items.size());
    for (std::size_t row = 0; row < items.size(); ++row) {
        rows_.push_back(items[row].position);
        items[row].entry->row = static_cast<int>(row);
        items[row].entry->shown = generation_;
    }
}

// The rows of `items` (in the given order) sorted by the key at `keyIndex`, then each run of rows
// that key cannot tell apart by the next key, and so on: a key's values are made only for the
// rows the keys before it left tied, so a unique first key (a path, a name) costs one column.
void RowKeys::sortRuns(const std::vector<BundleGroup>& groups, std::vector<Item>& items,
                       std::size_t begin, std::size_t end, const SortOrder& order,
                       std::size_t keyIndex) const {
    if (keyIndex >= order.size() || end - begin < 2) return;
    const SortKey key = order[keyIndex];
    const std::size_t count = end - begin;
    std::optional<TextColumn> text;
    NumberColumn numbers;
    if (isTextColumn(key.column)) {
        text.emplace(count);
        for (std::size_t i = begin; i < end; ++i) {
            const Entry& entry = *items[i].entry;
            switch (key.column) {
                case SortColumn::categoryLabel:
                    text->add(categoryKeys_[static_cast<std::size_t>(
                        groups[items[i].position].category)]);
                    break;
                case SortColumn::cpuSummary:
                    text->add(*entry.cpu);
                    break;
                case SortColumn::name:
                    text->add(entry.name);
                    break;
                default:
                    text->add(entry.root);
                    break;
            }
        }
        text->finish();
    } else {
        numbers.values.reserve(count);
        for (std::size_t i = begin; i < end; ++i)
            numbers.values.push_back(
                numberOf(groups[items[i].position], *items[i].entry, key.column));
    }
    const auto compare = [&](std::size_t a, std::size_t b) {
        const std::weak_ordering result = text ? text->compare(a, b) : numbers.compare(a, b);
        return key.direction == SortDirection::ascending ? result : 0 <=> result;
    };

    std::vector<std::size_t> local(count);
    std::iota(local.begin(), local.end(), std::size_t{0});
    std::stable_sort(local.begin(), local.end(),
                     [&](std::size_t a, std::size_t b) { return compare(a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(count);
    for (const std::size_t i : local) sorted.push_back(items[begin + i]);
    std::copy(sorted.begin(), sorted.end(), items.begin() + static_cast<std::ptrdiff_t>(begin));

    for (std::size_t run = 0; run < count;) {
        std::size_t next = run + 1;
        while (next < count && compare(local[run], local[next]) == 0) ++next;
        sortRuns(groups, items, begin + run, begin + next, order, keyIndex + 1);
        run = next;
    }
}

}  // namespace morvane
