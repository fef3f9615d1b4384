#pragma once

namespace morvane {

// Lowers the calling thread to background ("utility") priority; best effort.
void lowerCurrentThreadPriority();

}  // namespace morvane
