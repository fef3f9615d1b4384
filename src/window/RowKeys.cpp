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
    sorted_.clear();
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

namespace {

// Whether `after` is `before` with one key moved to the front (or the first key reversed): the
// rows sorted by `before` then need only a stable sort by that key.
bool movesOneKeyToFront(const SortOrder& before, const SortOrder& after) {
    if (after.empty()) return false;
    SortOrder rest;
    for (const SortKey& key : before)
        if (key.column != after.front().column) rest.push_back(key);
    return std::equal(rest.begin(), rest.end(), after.begin() + 1, after.end());
}

}  // namespace

void RowKeys::show(const std::vector<BundleGroup>& groups, std::optional<Category> categoryFilter,
                   std::optional<Fix> fixFilter, const SortOrder& order, bool sameGroups) {
    ++generation_;
    if (!sameGroups || byPosition_.size() != groups.size() || sorted_.size() != groups.size()) {
        if (matchEntries(groups) && order == sortedBy_)
            mergeChanged(groups, order);
        else
            sortAll(groups, order);
    } else if (order != sortedBy_) {
        // Ties of the moved key keep the order of the other keys, then of the groups.
        if (movesOneKeyToFront(sortedBy_, order))
            sortRuns(groups, sorted_, 0, sorted_.size(), SortOrder{order.front()}, 0);
        else
            sortAll(groups, order);
    }
    sortedBy_ = order;
    rows_.clear();
    for (const Item& item : sorted_) {
        const BundleGroup& group = groups[item.position];
        if (categoryFilter && group.category != *categoryFilter) continue;
        if (fixFilter && group.fix != *fixFilter) continue;
        item.entry->row = static_cast<int>(rows_.size());
        item.entry->shown = generation_;
        rows_.push_back(item.position);
    }
}

// Finds each group's entry and marks the rows that are new or whose sort values changed. A
// publication keeps the order of the groups it had and adds new ones between them, so walking the
// last groups alongside finds most entries without looking a root up; a lookup puts the walk back
// in step after a group that left. False when a known group moved before another.
bool RowKeys::matchEntries(const std::vector<BundleGroup>& groups) {
    std::vector<Entry*> previous = std::move(byPosition_);
    byPosition_.assign(groups.size(), nullptr);
    changed_.assign(groups.size(), 0);
    bool inOrder = true;
    std::size_t next = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const BundleGroup& group = groups[i];
        Entry* entry = next < previous.size() && *previous[next]->key == group.root
                           ? previous[next++]
                           : nullptr;
        if (!entry) {
            const auto found = entries_.find(group.root);
            const bool grew =
                found == entries_.end() || found->second.hitCount != group.hits.size();
            entry = &entryOf(group);
            const bool wasShown =
                entry->position < previous.size() && previous[entry->position] == entry;
            if (grew || !wasShown) changed_[i] = 1;
            if (wasShown && entry->position >= next)
                next = entry->position + 1;
            else if (wasShown)
                inOrder = false;
        } else if (entry->hitCount != group.hits.size()) {
            entry = &entryOf(group);
            changed_[i] = 1;
        }
        if (entry->category != group.category || entry->fix != group.fix) {
            entry->category = group.category;
            entry->fix = group.fix;
            changed_[i] = 1;
        }
        byPosition_[i] = entry;
    }
    for (std::size_t i = 0; i < groups.size(); ++i) byPosition_[i]->position = i;
    return inOrder;
}

void RowKeys::sortAll(const std::vector<BundleGroup>& groups, const SortOrder& order) {
    sorted_.clear();
    sorted_.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) sorted_.push_back({i, byPosition_[i]});
    sortRuns(groups, sorted_, 0, sorted_.size(), order, 0);
}

// `sorted_` after a publication that kept the order of the known groups: the unchanged rows keep
// their order, the new and changed ones are sorted apart and merged in.
void RowKeys::mergeChanged(const std::vector<BundleGroup>& groups, const SortOrder& order) {
    std::vector<Item> fresh;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (changed_[i]) fresh.push_back({i, byPosition_[i]});
    sortRuns(groups, fresh, 0, fresh.size(), order, 0);
    std::vector<Item> kept;
    kept.reserve(groups.size() - fresh.size());
    for (const Item& item : sorted_) {
        Entry* entry = item.entry;
        if (entry->position < groups.size() && byPosition_[entry->position] == entry &&
            !changed_[entry->position])
            kept.push_back({entry->position, entry});
    }
    sorted_.clear();
    sorted_.reserve(groups.size());
    std::merge(kept.begin(), kept.end(), fresh.begin(), fresh.end(), std::back_inserter(sorted_),
               [&](const Item& a, const Item& b) { return precedes(groups, a, b, order); });
}

// The order sortRuns gives, for two rows: the keys in turn, then the groups' order.
bool RowKeys::precedes(const std::vector<BundleGroup>& groups, const Item& a, const Item& b,
                       const SortOrder& order) const {
    for (const SortKey& key : order) {
        std::weak_ordering result = std::weak_ordering::equivalent;
        switch (key.column) {
            case SortColumn::categoryLabel:
                result = categoryKeys_[static_cast<std::size_t>(a.entry->category)].compare(
                             categoryKeys_[static_cast<std::size_t>(b.entry->category)]) <=> 0;
                break;
            case SortColumn::cpuSummary:
                result = a.entry->cpu->compare(*b.entry->cpu) <=> 0;
                break;
            case SortColumn::name:
                result = a.entry->name.compare(b.entry->name) <=> 0;
                break;
            case SortColumn::root:
                result = a.entry->root.compare(b.entry->root) <=> 0;
                break;
            default:
                result = std::weak_order(numberOf(groups[a.position], *a.entry, key.column),
                                         numberOf(groups[b.position], *b.entry, key.column));
                break;
        }
        if (result != 0) return key.direction == SortDirection::ascending ? result < 0 : result > 0;
    }
    return a.position < b.position;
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
