#pragma once

#include <optional>
#include <string>

namespace morvane {

// Replaces the file at `path` with `content` atomically (a temporary file beside it, then a
// rename), so a failure leaves any earlier file as it was. The platform's reason when it failed.
[[nodiscard]] std::optional<std::string> saveTextAtomically(const std::string& path,
                                                            const std::string& content);

}  // namespace morvane
