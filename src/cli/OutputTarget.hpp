#pragma once

#include <optional>
#include <string>

#include "platform/WholeFile.hpp"

namespace morvane::cli {

// Writes the whole text where -o points, or to standard output when `target` is absent.
// "-", "/dev/stdout", "/dev/stderr" and "/dev/fd/N" write to that open descriptor as it is (a
// file it appends to keeps its earlier content); an existing FIFO or device is written to, never
// replaced; only a plain path to a regular file (or to none yet, or a link to one) is replaced
// atomically, so a failed write leaves the previous file whole. The message when it failed.
[[nodiscard]] std::optional<std::string> writeOutput(const std::optional<std::string>& target,
                                                     const std::string& text);
// The same for a text made part by part, which is then never held whole.
[[nodiscard]] std::optional<std::string> writeOutput(const std::optional<std::string>& target,
                                                     const PartMaker& fill);

}  // namespace morvane::cli
