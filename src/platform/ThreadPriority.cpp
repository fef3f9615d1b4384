#include "platform/ThreadPriority.hpp"

#include <sys/resource.h>
#include <unistd.h>

namespace morvane {

namespace {
// Like the platform's utility class: behind interactive work, ahead of idle work.
constexpr int utilityNiceness = 10;
}  // namespace

void lowerCurrentThreadPriority() {
#ifdef __linux__
    // On Linux a niceness set with a thread id applies to that thread only.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), utilityNiceness);
#else
    (void)setpriority(PRIO_DARWIN_THREAD, 0, PRIO_DARWIN_BG);
#endif
}

}  // namespace morvane
