#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include "model/Fix.hpp"

namespace morvane::theme {

// The list text size before the user's size choice is added.
inline constexpr int baseFontSize = 13;

// Sizes are device-independent pixels: one point of the layout is one pixel here, so the window
// keeps its proportions on every platform.

// "Avenir Next", else Lato, else the platform's sans-serif.
[[nodiscard]] QFont listFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// The platform's standard user-interface font at the given size.
[[nodiscard]] QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal);
[[nodiscard]] QFont monospacedFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// The list font with digits of equal width.
[[nodiscard]] QFont monospacedDigitsFont(int pixelSize);

// Qt has no colour-scheme query in the versions we support, so a dark window colour decides.
[[nodiscard]] bool isDark(const QPalette& palette);
[[nodiscard]] Appearance appearance(const QPalette& palette);

// The three hierarchical text styles: normal, dimmed, more dimmed.
[[nodiscard]] QColor primaryText(const QPalette& palette);
[[nodiscard]] QColor secondaryText(const QPalette& palette);
[[nodiscard]] QColor tertiaryText(const QPalette& palette);
// The primary text colour at `opacity` (0 to 1): the faint fills behind lists and boxes.
[[nodiscard]] QColor primaryFill(const QPalette& palette, double opacity);

enum class SystemColor { red, green, blue, purple, orange };
// The platform's standard named colours, in their light or dark variant.
[[nodiscard]] QColor systemColor(SystemColor color, const QPalette& palette);
[[nodiscard]] QColor fixColor(Fix fix, const QPalette& palette);

}  // namespace morvane::theme

namespace morvane::theme {

// A dark palette for the whole application, for pictures and tests of the dark appearance on
// systems whose own theme cannot be switched.
[[nodiscard]] QPalette darkPalette();

}  // namespace morvane::theme
