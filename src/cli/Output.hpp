#pragma once

#include <string>

#include "cli/Options.hpp"
#include "scan/Scanner.hpp"

namespace morvane::cli {

// The text a finished scan prints in the format the options choose.
[[nodiscard]] std::string renderOutput(const Scanner& scanner, const Options& options);

}  // namespace morvane::cli
