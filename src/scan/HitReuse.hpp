#pragma once

#include <optional>
#include <string>

#include "model/BinaryHit.hpp"
#include "scan/FileAttributes.hpp"

namespace morvane {

// The hit for a file from the previous scan's entry, without opening the file: only when size and
// modification time are exactly unchanged and no name came from an unknown CPU type (those are
// always re-read). A new creation time of 0 or less keeps the cached one.
[[nodiscard]] std::optional<BinaryHit> reusedHit(const std::string& path,
                                                 const FileAttributes& attributes,
                                                 const BinaryHit* cached);

}  // namespace morvane
