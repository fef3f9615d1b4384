#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "homebrew/BrewPrefixFiles.hpp"
#include "window/CsvExport.hpp"

namespace morvane {

inline constexpr const char* exportBrewPlanItem = "Export Homebrew Plan…";
inline constexpr const char* proposedBrewfileName = "Brewfile";

// File ▸ Export Homebrew Plan…: asks for a file, then makes the plan of the Intel prefix (so it
// reflects the files at that moment) and writes it atomically, replacing what was there.
// Cancelling writes nothing. A plan that cannot be made, or a failed write, writes nothing and
// gives the message the window shows; absent on success or cancel.
[[nodiscard]] std::optional<std::string> exportBrewPlan(
    SaveLocationPicker& picker, const std::string& intelPrefix,
    const std::function<std::variant<std::string, PrefixUnlisted>()>& plan);

}  // namespace morvane
