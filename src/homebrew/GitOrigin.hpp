#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The url of [remote "origin"] in the text of a repository's .git/config, as git reads it: the
// section name in any case, the remote's name exactly, the key in any case; a value in double
// quotes loses them and a comment after "#" or ";" outside quotes is dropped. The last url of the
// section counts, as for git's own "remote get-url". Absent when the file names none.
[[nodiscard]] std::optional<std::string> originUrl(std::string_view config);

}  // namespace morvane
