#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/BundleGroup.hpp"
#include "model/SignInfo.hpp"

namespace morvane {

// The CSV export of the rows, in their order: a header line, then one line per group; every line
// ends with a line feed.
[[nodiscard]] std::string csvText(const std::vector<BundleGroup>& groups,
                                  const SignatureMap& signatures);

// The parts of that text, for a writer that never holds it whole: the header line, and the line
// of one group.
inline constexpr std::string_view csvHeader =
    "category,bundle,vendor,fix,cpu,apple_signed,created,legacy_count,path\n";
void appendCsvRow(std::string& out, const BundleGroup& group, const SignatureMap& signatures);

// Appends `text` as one CSV field: every double quote doubled, the whole enclosed in double
// quotes, so commas, quotes and line breaks stay inside the field.
void appendQuotedEscaped(std::string& out, std::string_view text);

// A time in seconds since the reference date as its UTC calendar date, "YYYY-MM-DD". Instants
// before year 0000 or after 9999 give the nearest of those years' first or last day; NaN gives "".
[[nodiscard]] std::string isoDateUtc(double referenceSeconds);

}  // namespace morvane
