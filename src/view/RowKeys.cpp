#include "view/RowKeys.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace morvane {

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

// CPU names a row's summary is made of that are looked up without building the summary.
constexpr std::size_t fewCpuNames = 8;

// Whether sorting by `order` reads the values made from every hit of a row.
bool needsHitValues(const SortOrder& order) {
    return std::any_of(order.begin(), order.end(), [](const SortKey& key) {
        return key.column == SortColumn::cpuSummary || key.column == SortColumn::created;
    });
}

}  // namespace

RowKeys::RowKeys(const std::string& locale, std::size_t inlineRows,
                 const ThreadStarter& startThread)
    : keys_(locale), inlineRows_(inlineRows), freeing_(startThread) {}

// Freeing the entries and keys of 100,000 rows and more, node by node, would hold the main thread
// for tens of milliseconds at the start of a scan. The lists of plain values keep their room.
void RowKeys::clear() {
    struct Forgotten {
        std::optional<RowKeyJob> job;
        std::vector<std::unique_ptr<RowKeyBlock>> blocks;
        RowEntryIndex entries;
    };
    ++epoch_;
    jobOut_ = false;
    arrived_.clear();  // points into the blocks
    auto forgotten = std::make_shared<Forgotten>(Forgotten{std::exchange(job_, std::nullopt),
                                                           std::exchange(blocks_, {}),
                                                           std::exchange(entries_, {})});
    freeing_.run([forgotten = std::move(forgotten)]() mutable { forgotten.reset(); });
    byPosition_.clear();
    changed_.clear();
    waiting_.clear();
    sorted_.clear();
    knownRoots_.clear();
    rows_.clear();
}

int RowKeys::rowOf(const std::string& root) const {
    const auto found = entries_.find(root);
    if (found == entries_.end() || found->second->shown != generation_) return -1;
    return found->second->row;
}

std::optional<RowKeyJob> RowKeys::takeJob() {
    if (!job_) return std::nullopt;
    jobOut_ = true;
    std::optional<RowKeyJob> job = std::move(job_);
    job_.reset();
    return job;
}

void RowKeys::addKeys(std::unique_ptr<RowKeyBlock> block) {
    if (!block) return;
    if (block->epoch != epoch_) {
        // Of rows forgotten: as large as they were, so freed where they were.
        freeing_.run([refused = std::shared_ptr<RowKeyBlock>(std::move(block))]() mutable {
            refused.reset();
        });
        return;
    }
    jobOut_ = false;
    for (const RowEntry& entry : block->entries) knownRoots_.add(entry.root);
    // The worker's index moves over node by node; a root that meanwhile got its keys another way
    // keeps them, and its node stays behind.
    entries_.merge(block->index);
    for (const auto& [root, entry] : block->index) entry->presorted = false;
    block->index.clear();
    arrived_.push_back(block.get());
    blocks_.push_back(std::move(block));
}

// The key of the row's CPU summary (its distinct CPU names, sorted, joined): found by the names
// alone, so no text is built for a row whose names were seen before.
const std::string* RowKeys::cpuKeyOf(const BundleGroup& group) {
    std::array<std::string_view, fewCpuNames> names{};
    std::size_t count = 0;
    for (const BinaryHit& hit : group.hits)
        for (const std::string_view arch : hit.archs) {
            const auto end = names.begin() + static_cast<std::ptrdiff_t>(count);
            const auto place = std::lower_bound(names.begin(), end, arch);
            if (place != end && *place == arch) continue;
            if (count == names.size()) {
                count = names.size() + 1;  // too many to look up by name
                break;
            }
            std::move_backward(place, end, end + 1);
            *place = arch;
            ++count;
        }
    if (count <= names.size()) {
        const auto end = names.begin() + static_cast<std::ptrdiff_t>(count);
        for (const CpuKind& kind : cpuKinds_)
            if (std::equal(kind.names.begin(), kind.names.end(), names.begin(), end))
                return &kind.key;
        CpuKind& kind = cpuKinds_.emplace_back();
        kind.names.assign(names.begin(), end);
        kind.key = keys_.key(group.cpuSummary());
        return &kind.key;
    }
    // Rows with that many names are rare: their key is made each time the row changes.
    CpuKind& kind = cpuKinds_.emplace_back();
    kind.key = keys_.key(group.cpuSummary());
    kind.names = {"\x01"};  // matches no list of real names
    return &kind.key;
}

void RowKeys::show(const std::vector<BundleGroup>& groups, std::optional<Category> categoryFilter,
                   std::optional<Fix> fixFilter, const SortOrder& order, bool sameGroups) {
    ++generation_;
    valuesNeeded_ = needsHitValues(order);
    if (sameGroups && placeArrived(groups.size())) {
        makeStaleValues(groups);
        if (order == sortedBy_)
            mergeChanged(order);
        else
            sortAll(order);
    } else if (!sameGroups || !arrived_.empty() || byPosition_.size() != groups.size()) {
        ++publication_;
        const bool inOrder = matchEntries(groups);
        keysForWaiting(groups, order);
        makeStaleValues(groups);
        if (inOrder && order == sortedBy_)
            mergeChanged(order);
        else
            sortAll(order);
    } else if (order != sortedBy_) {
        makeStaleValues(groups);
        // Ties of the moved key keep the order of the other keys, then of the groups.
        if (movesOneKeyToFront(sortedBy_, order))
            sortRows(sorted_, SortOrder{order.front()}, keys_);
        else
            sortAll(order);
    }
    sortedBy_ = order;
    for (RowKeyBlock* block : arrived_)
        for (RowEntry& entry : block->entries) entry.presorted = false;
    arrived_.clear();
    rows_.clear();
    for (const RowItem& item : sorted_) {
        RowEntry& entry = *item.entry;
        if (categoryFilter && entry.category != *categoryFilter) continue;
        if (fixFilter && entry.fix != *fixFilter) continue;
        entry.row = static_cast<int>(rows_.size());
        entry.shown = generation_;
        rows_.push_back(item.position);
    }
}

// Finds each group's entry and marks the rows that are new or whose sort values changed, and the
// rows that have no keys yet. A publication keeps the order of the groups it had and adds new ones
// between them, so walking the last groups alongside finds most entries without looking a root
// up; a lookup puts the walk back in step after a group that left. False when a known group moved
// before another.
bool RowKeys::matchEntries(const std::vector<BundleGroup>& groups) {
    std::vector<RowEntry*> previous = std::move(byPosition_);
    byPosition_.assign(groups.size(), nullptr);
    changed_.assign(groups.size(), unchanged);
    waiting_.clear();
    bool inOrder = true;
    std::size_t next = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const BundleGroup& group = groups[i];
        while (next < previous.size() && !previous[next]) ++next;
        RowEntry* entry = next < previous.size() && previous[next]->root == group.root
                              ? previous[next++]
                              : nullptr;
        if (!entry) {
            // Most roots a publication brings are new: the filter passes them over unlooked-up.
            const auto found =
                knownRoots_.mayHold(group.root) ? entries_.find(group.root) : entries_.end();
            if (found == entries_.end()) {
                waiting_.push_back(i);
                continue;
            }
            entry = found->second;
            const bool wasShown =
                entry->position < previous.size() && previous[entry->position] == entry;
            if (!wasShown) changed_[i] = entry->presorted ? presorted : resort;
            if (wasShown && entry->position >= next)
                next = entry->position + 1;
            else if (wasShown)
                inOrder = false;
        }
        refreshValues(*entry, group, i);
        byPosition_[i] = entry;
    }
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (byPosition_[i]) byPosition_[i]->position = i;
    return inOrder;
}

// Keys that arrived for the very groups they were taken from go straight to the positions their
// rows wait at, with no walk over the groups. False (nothing changed) when that does not hold.
bool RowKeys::placeArrived(std::size_t groupCount) {
    if (arrived_.size() != 1 || byPosition_.size() != groupCount) return false;
    RowKeyBlock& block = *arrived_.front();
    // Roots left in the index had keys already; the walk sorts that out.
    if (block.publication != publication_ || !block.index.empty()) return false;
    for (const RowItem& item : block.sorted)
        if (item.position >= groupCount || byPosition_[item.position]) return false;
    changed_.assign(groupCount, unchanged);
    for (const RowItem& item : block.sorted) {
        byPosition_[item.position] = item.entry;
        item.entry->position = item.position;
        changed_[item.position] = presorted;
    }
    std::erase_if(waiting_, [&](std::size_t position) { return byPosition_[position] != nullptr; });
    return true;
}

// A row's hits change only by growing during a scan or by a regroup that adds or drops some.
void RowKeys::refreshValues(RowEntry& entry, const BundleGroup& group, std::size_t position) {
    if (entry.hitCount != group.hits.size()) {
        // Made from every hit, so only when the order reads them.
        entry.valuesStale = !valuesNeeded_;
        if (valuesNeeded_) {
            entry.cpu = cpuKeyOf(group);
            entry.created = group.created();
        }
        entry.hitCount = group.hits.size();
        changed_[position] = resort;
    }
    if (entry.category != group.category || entry.fix != group.fix) {
        entry.category = group.category;
        entry.fix = group.fix;
        changed_[position] = resort;
    }
}

// Few waiting rows have their keys made here and now; more become a job, unless one is out (they
// then wait for its keys and the next show()).
void RowKeys::keysForWaiting(const std::vector<BundleGroup>& groups, const SortOrder& order) {
    job_.reset();
    if (waiting_.empty() || jobOut_) return;
    RowKeyJob job = jobFor(groups, order);
    if (waiting_.size() > inlineRows_) {
        job_ = std::move(job);
        return;
    }
    std::unique_ptr<RowKeyBlock> block = makeRowKeys(job, keys_);
    for (std::size_t k = 0; k < job.rows.size(); ++k) {
        RowEntry* entry = &block->entries[k];
        const auto [place, added] = entries_.emplace(entry->root, entry);
        if (added)
            knownRoots_.add(entry->root);
        else
            entry->presorted = false;  // a root the groups hold twice
        const std::size_t position = job.rows[k].position;
        place->second->position = position;
        byPosition_[position] = place->second;
        changed_[position] = added ? presorted : resort;
    }
    arrived_.push_back(block.get());
    blocks_.push_back(std::move(block));
    waiting_.clear();
}

// The CPU keys and creation times of the rows with keys, when the order reads them.
void RowKeys::makeStaleValues(const std::vector<BundleGroup>& groups) {
    if (!valuesNeeded_) return;
    for (std::size_t i = 0; i < byPosition_.size(); ++i) {
        RowEntry* entry = byPosition_[i];
        if (!entry || !entry->valuesStale) continue;
        entry->cpu = cpuKeyOf(groups[i]);
        entry->created = groups[i].created();
        entry->valuesStale = false;
    }
}

RowKeyJob RowKeys::jobFor(const std::vector<BundleGroup>& groups, const SortOrder& order) {
    RowKeyJob job;
    job.epoch = epoch_;
    job.publication = publication_;
    job.order = order;
    std::size_t bytes = 0;
    for (const std::size_t i : waiting_) bytes += groups[i].root.size();
    job.roots.reserve(bytes);
    job.rows.reserve(waiting_.size());
    for (const std::size_t i : waiting_) {
        const BundleGroup& group = groups[i];
        job.rows.push_back({i, job.roots.size(), group.root.size(), group.category, group.fix,
                            group.hits.size(), valuesNeeded_ ? group.created() : 0.0,
                            valuesNeeded_ ? cpuKeyOf(group) : nullptr});
        job.roots += group.root;
    }
    return job;
}

void RowKeys::sortAll(const SortOrder& order) {
    sorted_.clear();
    sorted_.reserve(byPosition_.size());
    for (std::size_t i = 0; i < byPosition_.size(); ++i)
        if (byPosition_[i]) sorted_.push_back({i, byPosition_[i]});
    sortRows(sorted_, order, keys_);
}

// `sorted_` after a publication that kept the order of the known groups: the unchanged rows keep
// their order, the new and changed ones are sorted apart (or came sorted with their keys) and
// merged in.
void RowKeys::mergeChanged(const SortOrder& order) {
    const std::size_t size = byPosition_.size();
    std::vector<RowItem> arrived = arrivedInOrder(order);
    const bool arrivedSorted = !arrived.empty();
    std::vector<RowItem> fresh;
    for (std::size_t i = 0; i < size; ++i)
        if (changed_[i] == resort || (changed_[i] == presorted && !arrivedSorted))
            fresh.push_back({i, byPosition_[i]});
    sortRows(fresh, order, keys_);
    const auto precedes = [&](const RowItem& a, const RowItem& b) {
        return rowPrecedes(a, b, order, keys_);
    };
    if (!arrived.empty()) {
        std::vector<RowItem> both;
        both.reserve(arrived.size() + fresh.size());
        std::merge(arrived.begin(), arrived.end(), fresh.begin(), fresh.end(),
                   std::back_inserter(both), precedes);
        fresh = std::move(both);
    }
    std::vector<RowItem> kept;
    kept.reserve(size);
    for (const RowItem& item : sorted_) {
        RowEntry* entry = item.entry;
        if (entry->position < size && byPosition_[entry->position] == entry &&
            changed_[entry->position] == unchanged)
            kept.push_back({entry->position, entry});
    }
    sorted_.clear();
    sorted_.reserve(kept.size() + fresh.size());
    std::merge(kept.begin(), kept.end(), fresh.begin(), fresh.end(), std::back_inserter(sorted_),
               precedes);
}

// The rows of the keys just arrived that are shown unchanged, in the order they came sorted by;
// empty when they came in more than one block, in another order than `order`, or in an order that
// no longer holds for the rows' present positions (their ties then go by a different order of the
// groups): they are sorted here instead.
std::vector<RowItem> RowKeys::arrivedInOrder(const SortOrder& order) {
    std::vector<RowItem> arrived;
    if (arrived_.size() != 1 || arrived_.front()->order != order) return arrived;
    const RowKeyBlock& block = *arrived_.front();
    const std::size_t size = byPosition_.size();
    arrived.reserve(block.sorted.size());
    for (const RowItem& item : block.sorted) {
        RowEntry* entry = item.entry;
        if (entry->position >= size || byPosition_[entry->position] != entry ||
            changed_[entry->position] != presorted)
            continue;
        const RowItem placed{entry->position, entry};
        if (!arrived.empty() && !rowPrecedes(arrived.back(), placed, order, keys_)) return {};
        arrived.push_back(placed);
    }
    return arrived;
}

}  // namespace morvane
