#include "removal/MoveFailureAlert.hpp"

#include <algorithm>

namespace morvane {

namespace {

constexpr std::size_t shownLines = 5;

std::string_view displayName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1) return path;
    return path.substr(slash + 1);
}

std::string quoted(std::string_view path) {
    return "\u201c" + std::string(displayName(path)) + "\u201d";
}

}  // namespace

std::string notMovedLine(std::string_view path, std::string_view reason) {
    while (!reason.empty() &&
           (reason.back() == '.' || reason.back() == ' ' || reason.back() == '\n'))
        reason.remove_suffix(1);
    return quoted(path) + " was not moved: " + std::string(reason) + ".";
}

std::string nestedTooDeepLine(std::string_view path) {
    return quoted(path) + " is nested too deep to be moved.";
}

std::string changedSinceScanLine(std::string_view path) {
    return quoted(path) +
           " changed since the scan and was not moved. Scan again to see it as it is now.";
}

std::optional<std::string> moveFailureAlert(const std::vector<std::string>& lines) {
    if (lines.empty()) return std::nullopt;
    std::string text;
    const std::size_t shown = std::min(lines.size(), shownLines);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    if (lines.size() > shown) text += "\nand " + std::to_string(lines.size() - shown) + " more";
    return text;
}

}  // namespace morvane
