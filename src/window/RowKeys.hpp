#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/BundleGroup.hpp"
#include "model/Category.hpp"
#include "model/Fix.hpp"
#include "ui/SortOrder.hpp"

namespace morvane {

// The visible rows of the results table as positions in the Scanner's groups, sorted with
// collation keys that are made once per row as the rows arrive (name and root), once per category
// and once per distinct CPU summary, so that a header click or a filter change only compares keys.
// The order is the one ContentView::visibleRows gives. Main thread only.
class RowKeys {
  public:
    explicit RowKeys(const QLocale& locale = QLocale());

    // Makes the keys of rows not seen before, and the CPU key of rows whose hits changed.
    void add(const std::vector<BundleGroup>& groups);
    // Forgets every row (a new scan starts from empty groups).
    void clear();

    // Positions in `groups` of the rows in the category and then the fix filter, sorted by `order`
    // (ties keep the groups' order). Adds the keys of rows it has not seen.
    [[nodiscard]] std::vector<std::size_t> visibleRows(const std::vector<BundleGroup>& groups,
                                                       std::optional<Category> categoryFilter,
                                                       std::optional<Fix> fixFilter,
                                                       const SortOrder& order);

  private:
    struct Entry {
        QCollatorSortKey name;
        QCollatorSortKey root;
        const QCollatorSortKey* cpu;  // in cpuKeys_, whose nodes never move
        std::size_t hitCount;         // the hits the CPU key was made from
    };

    const Entry& entryOf(const BundleGroup& group);
    const QCollatorSortKey& cpuKey(const std::string& summary);

    QCollator collator_;
    std::vector<QCollatorSortKey> categoryKeys_;  // by Category
    std::unordered_map<std::string, QCollatorSortKey> cpuKeys_;
    std::unordered_map<std::string, Entry> entries_;  // by root
};

}  // namespace morvane
