#pragma once

#include <string>

#include "cli/Options.hpp"
#include "scan/Scanner.hpp"

namespace morvane::cli {

// The text a finished scan prints in the chosen format.
[[nodiscard]] std::string renderOutput(const Scanner& scanner, OutputFormat format);

}  // namespace morvane::cli
