#pragma once

#include "cli/Options.hpp"
#include "platform/WholeFile.hpp"
#include "scan/Scanner.hpp"

namespace morvane::cli {

// Hands the text a finished scan prints, in the format the options choose, to `write` in parts
// of bounded size, so a large scan's text is never held whole; false as soon as a write fails.
[[nodiscard]] bool writeScanOutput(const Scanner& scanner, const Options& options,
                                   const PartWriter& write);

}  // namespace morvane::cli
