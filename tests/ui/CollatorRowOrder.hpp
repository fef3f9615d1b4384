#pragma once

#include <QLocale>
#include <vector>

#include "model/BundleGroup.hpp"
#include "view/SortOrder.hpp"

namespace morvane::test {

// The table's order made another way, to check it by: Qt's collator on the rows' own values and a
// plain stable sort. Where Qt collates with ICU (Linux; not macOS), the two must agree.

// The locale whose collation orders text keys: the user's own, except that the C locale, which
// has no collation rules (no numeric runs, case counts), is replaced by US English.
[[nodiscard]] QLocale collationLocale(const QLocale& userLocale);

// The rows in `order`: text keys (category label, CPU summary, name, root) compare the way a file
// browser orders names (case-insensitive, locale-aware, runs of digits by their value), number
// keys (component count, creation time, fix rank) numerically. Rows equal under every key keep
// their relative order; an empty order changes nothing.
[[nodiscard]] std::vector<BundleGroup> sortedRows(std::vector<BundleGroup> rows,
                                                  const SortOrder& order, const QLocale& locale);

}  // namespace morvane::test
