#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>

namespace morvane::test {

// A user id that owns no process and no file here, for runs that must not be root: a
// permission or a per-user process limit then applies to the run alone. Each `purpose` has an id
// of its own, so tests running at once never count each other's processes. Absent unless we are
// root (only root can become another user).
[[nodiscard]] std::optional<uid_t> unprivilegedUser(int purpose = 0);

// Makes the calling process `user`, with the group of the same id and no other group; false when
// it cannot (only root can).
[[nodiscard]] bool becomeUser(uid_t user);

// What `body` returns (a small number, as an exit status is) when run without privileges: in a
// child process that has become the unprivileged user when we are root, since root reads and
// writes whatever the permission bits say; else right here. Nothing when the child could not
// become that user or did not end normally. What `body` reaches must be open to other users.
[[nodiscard]] std::optional<int> runWithoutPrivileges(const std::function<int()>& body);

}  // namespace morvane::test
