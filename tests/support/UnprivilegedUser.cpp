#include "support/UnprivilegedUser.hpp"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvane::test {

namespace {

// Far above the ids a system hands out, so no process or file of ours carries it.
constexpr uid_t dedicatedUser = 61'427;
// The child's status when it could not become the user or `body` threw.
constexpr int childFailed = 255;

}  // namespace

std::optional<uid_t> unprivilegedUser(int purpose) {
    if (geteuid() != 0) return std::nullopt;
    return dedicatedUser + static_cast<uid_t>(purpose);
}

bool becomeUser(uid_t user) {
    const gid_t group = user;
    return setgroups(0, nullptr) == 0 && setgid(group) == 0 && setuid(user) == 0;
}

std::optional<int> runWithoutPrivileges(const std::function<int()>& body) {
    const auto user = unprivilegedUser();
    if (!user) return body();
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        if (!becomeUser(*user)) _exit(childFailed);
        try {
            _exit(body());
        } catch (...) {
            _exit(childFailed);
        }
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == childFailed)
        return std::nullopt;
    return WEXITSTATUS(status);
}

}  // namespace morvane::test
