#include "platform/ThreadStart.hpp"

#include <system_error>

namespace morvane {

std::optional<std::jthread> startSystemThread(ThreadBody body) {
    try {
        return std::jthread(std::move(body));
    } catch (const std::system_error&) {
        return std::nullopt;  // EAGAIN: a limit on threads or processes was reached
    }
}

}  // namespace morvane
