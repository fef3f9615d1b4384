#include "platform/OpenFileLimit.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <mutex>

namespace morvane {

namespace {
// More is never needed, and some systems report an unlimited hard limit.
constexpr rlim_t enoughDescriptors = 65536;
}  // namespace

std::size_t raiseOpenFileLimit() {
    static std::once_flag raised;
    std::call_once(raised, [] {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
        const rlim_t wanted = std::min(limit.rlim_max, enoughDescriptors);
        if (limit.rlim_cur >= wanted) return;
        limit.rlim_cur = wanted;
        (void)setrlimit(RLIMIT_NOFILE, &limit);
    });
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    return static_cast<std::size_t>(std::min(limit.rlim_cur, enoughDescriptors));
}

}  // namespace morvane
