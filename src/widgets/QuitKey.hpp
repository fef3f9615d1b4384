#pragma once

#include <QKeySequence>

namespace morvane {

// The application's Quit key: the platform's own, or Ctrl+Q where the platform names none.
[[nodiscard]] QKeySequence quitKey();

}  // namespace morvane
