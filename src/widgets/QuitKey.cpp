#include "widgets/QuitKey.hpp"

namespace morvane {

QKeySequence quitKey() {
    const QKeySequence platform(QKeySequence::Quit);
    return platform.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Q) : platform;
}

}  // namespace morvane
