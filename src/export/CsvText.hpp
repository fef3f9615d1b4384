#pragma once

#include <string>
#include <vector>

#include "model/BundleGroup.hpp"
#include "model/SignInfo.hpp"

namespace morvane {

// The CSV export of the rows, in their order: a header line, then one line per group; every line
// ends with a line feed.
[[nodiscard]] std::string csvText(const std::vector<BundleGroup>& groups,
                                  const SignatureMap& signatures);

// A time in seconds since the reference date as its UTC calendar date, "YYYY-MM-DD".
[[nodiscard]] std::string isoDateUtc(double referenceSeconds);

}  // namespace morvane
