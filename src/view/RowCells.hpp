#pragma once

#include <optional>
#include <set>
#include <string>

#include "model/BundleGroup.hpp"
#include "model/SignInfo.hpp"

namespace morvane {

// How a cell's text is coloured: the three text styles, a named system colour, or the colour of
// the row's fix.
enum class CellStyle { primary, secondary, tertiary, red, green, purple, fixColor };

struct CellText {
    std::string text;
    CellStyle style = CellStyle::primary;
    std::string tooltip;  // empty: none

    bool operator==(const CellText&) const = default;
};

// What the Fix cell shows after the badge.
enum class ReinstallControl { none, button, done };

// Everything the results table draws for one row, decided here so the cells only paint.
struct RowCells {
    CellText category;
    CellText cpu;
    CellText count;  // the Components cell's number, or "arm64 ✓" once reinstalled
    std::string componentsTooltip;
    CellText created;
    CellText vendor;
    CellText fixBadge;
    ReinstallControl reinstall = ReinstallControl::none;
    std::string reinstallTooltip;
    CellText protectedMarker;
    CellText item;
    CellText path;
    bool copied = false;  // the copy button shows the check

    bool operator==(const RowCells&) const = default;
};

inline constexpr const char* revealTooltip = "Reveal in Finder";
inline constexpr const char* inspectTooltip = "Inspect every binary inside this bundle";
inline constexpr const char* copyTooltip = "Copy path to clipboard";

// The cells of `group` as the window's state and the Scanner's signatures have them now.
[[nodiscard]] RowCells rowCells(const BundleGroup& group, const SignatureMap& signatures,
                                const std::set<std::string>& updatedIDs,
                                const std::optional<std::string>& copiedPath);

}  // namespace morvane
