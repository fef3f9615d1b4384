#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The whole content of a regular file; absent when it cannot be read.
[[nodiscard]] std::optional<std::string> readWholeFile(const std::string& path);

// Replaces the file at `path` with `bytes` atomically: a new temporary file in the same folder,
// written and flushed to disk, then renamed over the target. On any failure the previous file is
// left as it was, the temporary file is removed and false is returned.
[[nodiscard]] bool writeFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace morvane
