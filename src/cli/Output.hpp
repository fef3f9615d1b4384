#pragma once

#include "cli/Options.hpp"
#include "platform/WholeFile.hpp"
#include "scan/Scanner.hpp"

namespace morvane::cli {

// Hands the rows of a finished scan, as CSV or, when the options ask for it, as JSON, to `write`
// in parts of bounded size, so a large scan's text is never held whole; false as soon as a write
// fails. (Hits are written while the scan runs, by HitStream.)
[[nodiscard]] bool writeRowsOutput(const Scanner& scanner, const Options& options,
                                   const PartWriter& write);

}  // namespace morvane::cli
