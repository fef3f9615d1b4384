#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <string_view>

namespace morvane {

// Icons by the symbol names the window's texts use ("magnifyingglass", "trash", ...), each a small
// drawing of this project's own. An unknown name gives an empty icon.
[[nodiscard]] QIcon symbolIcon(std::string_view name, const QColor& tint);
// The symbol drawn `size` device-independent pixels square at the given device pixel ratio.
[[nodiscard]] QPixmap symbolPixmap(std::string_view name, const QColor& tint, int size,
                                   qreal devicePixelRatio = 1.0);
// True when the table has a drawing for `name`.
[[nodiscard]] bool hasSymbol(std::string_view name);

}  // namespace morvane
