#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/BundleGroup.hpp"
#include "model/Category.hpp"
#include "model/Fix.hpp"
#include "platform/ThreadStart.hpp"
#include "scan/BackgroundLane.hpp"
#include "view/CollationKeys.hpp"
#include "view/RootFilter.hpp"
#include "view/RowKeyJob.hpp"
#include "view/RowSort.hpp"
#include "view/SortOrder.hpp"

namespace morvane {

// The visible rows of the results table as positions in the Scanner's groups. Collation keys are
// made once per row as the rows arrive (name and root), once per category and once per distinct
// CPU summary, with the rules of the window's sort (the user's locale, case-insensitive, digits by
// value), so that a header click only compares bytes. Every row is kept sorted, filtered or not:
// a filter change only filters that order, a click that moves one key to the front only sorts it
// again by that key, and a publication sorts only its new and changed rows and merges them in.
// The order is the one ContentView::visibleRows gives.
//
// When a publication brings more new rows than can have their keys made at once, those rows wait:
// takeJob() hands them out (to be made on another thread by makeRowKeys), and until their keys are
// back through addKeys() the rows shown are every other row of the groups, in their right order.
// The waiting rows join at the next show() after that. Main thread only; what it forgets is freed
// on a lane of its own.
class RowKeys {
  public:
    // New rows whose keys are made at once, in show(); more wait for a job.
    static constexpr std::size_t defaultInlineRows = 500;

    // Without a thread for the lane (the system can create no other) what is forgotten is freed
    // at once.
    explicit RowKeys(const std::string& locale = defaultCollationLocale(),
                     std::size_t inlineRows = defaultInlineRows,
                     const ThreadStarter& startThread = startSystemThread);

    // Shows the rows of `groups` that have their keys in the category and then the fix filter,
    // sorted by `order` (ties keep the groups' order); makes the keys of new rows, or leaves them
    // waiting for a job. `sameGroups`: the groups are those of the last call, unchanged (only the
    // filters or the order changed), so their keys are known by position.
    void show(const std::vector<BundleGroup>& groups, std::optional<Category> categoryFilter,
              std::optional<Fix> fixFilter, const SortOrder& order, bool sameGroups = false);
    // Forgets every row (a new scan starts from empty groups); keys of a job out are refused. The
    // rows' entries and keys are handed to the lane to be freed: here they only change places.
    void clear();

    // The positions in the groups of the rows shown, in their order.
    [[nodiscard]] const std::vector<std::size_t>& rows() const { return rows_; }
    // The row that shows `root`, or -1.
    [[nodiscard]] int rowOf(const std::string& root) const;
    // Rows of the groups last shown wait for their keys.
    [[nodiscard]] bool waiting() const { return !waiting_.empty(); }

    // The waiting rows of the last show() as a job, when no job is out; the job is then out until
    // its keys come back.
    [[nodiscard]] std::optional<RowKeyJob> takeJob();
    // The keys of the job out; show() places them. Keys of a job taken before clear() are dropped.
    void addKeys(std::unique_ptr<RowKeyBlock> block);

  private:
    struct CpuKind {
        std::vector<std::string> names;  // distinct CPU names, sorted
        std::string key;                 // of the summary they make
    };
    enum Change : char { unchanged, resort, presorted };

    bool matchEntries(const std::vector<BundleGroup>& groups);
    bool placeArrived(std::size_t groupCount);
    void refreshValues(RowEntry& entry, const BundleGroup& group, std::size_t position);
    void makeStaleValues(const std::vector<BundleGroup>& groups);
    void keysForWaiting(const std::vector<BundleGroup>& groups, const SortOrder& order);
    [[nodiscard]] RowKeyJob jobFor(const std::vector<BundleGroup>& groups, const SortOrder& order);
    void sortAll(const SortOrder& order);
    void mergeChanged(const SortOrder& order);
    [[nodiscard]] std::vector<RowItem> arrivedInOrder(const SortOrder& order);
    const std::string* cpuKeyOf(const BundleGroup& group);

    CollationKeys keys_;
    std::size_t inlineRows_;
    std::deque<CpuKind> cpuKinds_;  // never shrinks: jobs out point into it
    std::vector<std::unique_ptr<RowKeyBlock>> blocks_;
    RowEntryIndex entries_;              // by root, into blocks_
    RootFilter knownRoots_;              // the roots of entries_, so most new ones skip a lookup
    std::vector<RowEntry*> byPosition_;  // by position in the groups last shown; null: waiting
    std::vector<Change> changed_;        // by position
    std::vector<std::size_t> waiting_;   // positions of the rows without keys
    std::vector<RowItem> sorted_;  // every row with keys, filtered or not, in the order `sortedBy_`
    SortOrder sortedBy_;
    std::vector<std::size_t> rows_;
    std::uint64_t generation_ = 0;
    std::uint64_t epoch_ = 0;
    std::uint64_t publication_ = 0;  // counts the groups shown, as jobs record them
    // The order shown sorts by the CPU summary or the creation time, so rows need them made.
    bool valuesNeeded_ = false;
    std::optional<RowKeyJob> job_;  // the waiting rows, not yet taken
    bool jobOut_ = false;
    std::vector<RowKeyBlock*> arrived_;  // keys added since the last show(), sorted as they came
    BackgroundLane freeing_;  // last, so what it still holds is freed before the rest goes
};

}  // namespace morvane
