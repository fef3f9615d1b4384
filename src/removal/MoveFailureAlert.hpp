#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// One line of a removal's alert for an item that stayed where it was, naming it by the last
// component of its path.
[[nodiscard]] std::string notMovedLine(std::string_view path, std::string_view reason);
// The line for an item the Trash can take only by a path too long for the system.
[[nodiscard]] std::string nestedTooDeepLine(std::string_view path);
// The line for an item that no longer matches what the scan saw.
[[nodiscard]] std::string changedSinceScanLine(std::string_view path);

// The alert of a run that left `lines.size()` items behind: one line each, at most five, then
// "and N more". Nothing when every item moved.
[[nodiscard]] std::optional<std::string> moveFailureAlert(const std::vector<std::string>& lines);

}  // namespace morvane
