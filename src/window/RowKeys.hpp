#pragma once

#include <unicode/ucol.h>

#include <QLocale>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/BundleGroup.hpp"
#include "model/Category.hpp"
#include "model/Fix.hpp"
#include "ui/SortOrder.hpp"

namespace morvane {

// The visible rows of the results table as positions in the Scanner's groups. Collation keys are
// made once per row as the rows arrive (name and root), once per category and once per distinct
// CPU summary, with the rules of the window's sort (the user's locale, case-insensitive, digits by
// value), so that a header click only compares bytes. Every row is kept sorted, filtered or not:
// a filter change only filters that order, and a click that moves one key to the front only sorts
// it again by that key, and a publication sorts only its new and changed rows and merges them in.
// The order is the one ContentView::visibleRows gives. Main thread only.
class RowKeys {
  public:
    explicit RowKeys(const QLocale& locale = QLocale());
    ~RowKeys();
    RowKeys(const RowKeys&) = delete;
    RowKeys& operator=(const RowKeys&) = delete;

    // Makes the keys of rows not seen before and the CPU key of rows whose hits changed, then
    // shows the rows of `groups` in the category and then the fix filter, sorted by `order` (ties
    // keep the groups' order). `sameGroups`: the groups are those of the last call, unchanged
    // (only the filters or the order changed), so their keys are known by position.
    void show(const std::vector<BundleGroup>& groups, std::optional<Category> categoryFilter,
              std::optional<Fix> fixFilter, const SortOrder& order, bool sameGroups = false);
    // Forgets every row (a new scan starts from empty groups).
    void clear();

    // The positions in the groups of the rows shown, in their order.
    [[nodiscard]] const std::vector<std::size_t>& rows() const { return rows_; }
    // The row that shows `root`, or -1.
    [[nodiscard]] int rowOf(const std::string& root) const;

  private:
    struct Entry {
        std::string name;        // collation key of the name
        std::string root;        // collation key of the root
        const std::string* cpu;  // in cpuKeys_, whose nodes never move
        double created;          // the row's creation time
        std::size_t hitCount;    // the hits the CPU key and the time were made from
        std::size_t position = 0;  // in the groups last shown
        Category category = Category::other;  // the group's when last shown
        Fix fix = Fix::manual;
        int row = -1;            // the row showing it, valid in generation `shown`
        std::uint64_t shown = 0;
        const std::string* key = nullptr;  // its root, the map's key
    };
    struct Item {
        std::size_t position;  // in the groups
        Entry* entry;
    };

    Entry& entryOf(const BundleGroup& group);
    bool matchEntries(const std::vector<BundleGroup>& groups);
    void sortAll(const std::vector<BundleGroup>& groups, const SortOrder& order);
    void mergeChanged(const std::vector<BundleGroup>& groups, const SortOrder& order);
    [[nodiscard]] bool precedes(const std::vector<BundleGroup>& groups, const Item& a,
                                const Item& b, const SortOrder& order) const;
    [[nodiscard]] static double numberOf(const BundleGroup& group, const Entry& entry,
                                         SortColumn column);
    const std::string& cpuKey(const std::string& summary);
    [[nodiscard]] std::string collationKey(std::string_view text) const;
    void sortRuns(const std::vector<BundleGroup>& groups, std::vector<Item>& items,
                  std::size_t begin, std::size_t end, const SortOrder& order,
                  std::size_t keyIndex) const;

    UCollator* collator_ = nullptr;
    std::vector<std::string> categoryKeys_;  // by Category
    std::unordered_map<std::string, std::string> cpuKeys_;
    std::unordered_map<std::string, Entry> entries_;  // by root
    std::vector<Entry*> byPosition_;                  // by position in the groups last shown
    std::vector<char> changed_;  // by position: a new row or one whose sort values changed
    std::vector<Item> sorted_;  // every group, filtered or not, in the order `sortedBy_`
    SortOrder sortedBy_;
    std::vector<std::size_t> rows_;
    std::uint64_t generation_ = 0;
};

}  // namespace morvane
