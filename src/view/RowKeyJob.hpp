#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "view/CollationKeys.hpp"
#include "view/RowSort.hpp"

namespace morvane {

// Rows whose collation keys are still to be made, with the values they sort by, copied out of the
// groups so that any thread may make the keys.
struct RowKeyJob {
    struct Row {
        std::size_t position;   // in the groups the job was taken from
        std::size_t rootBegin;  // the root's bytes in `roots`
        std::size_t rootLength;
        Category category;
        Fix fix;
        std::size_t hitCount;
        double created;
        const std::string* cpu;  // never moves, never changes; null: cpu and created not made
    };

    std::uint64_t epoch = 0;        // which run of rows it belongs to
    std::uint64_t publication = 0;  // which groups it was taken from
    SortOrder order;                // the order its rows are sorted by
    std::string roots;              // every root, end to end
    std::vector<Row> rows;
};

using RowEntryIndex = std::unordered_map<std::string_view, RowEntry*>;

// The entries of a job's rows and their keys, in one buffer. Held by pointer once made: its
// entries point into its own bytes.
struct RowKeyBlock {
    std::uint64_t epoch = 0;
    std::uint64_t publication = 0;
    SortOrder order;
    std::string bytes;              // the roots, then each row's name key and root key
    std::vector<RowEntry> entries;  // in the job's order of rows
    std::vector<RowItem> sorted;    // every entry, sorted by `order`, positions as in the job
    RowEntryIndex index;            // by root
};

// Makes the keys of the job's rows and sorts them; null when `stop` was requested meanwhile.
[[nodiscard]] std::unique_ptr<RowKeyBlock> makeRowKeys(const RowKeyJob& job,
                                                       const CollationKeys& keys,
                                                       std::stop_token stop = {});

}  // namespace morvane
