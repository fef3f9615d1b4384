#pragma once

#include <optional>

#include "signing/FileReader.hpp"
#include "signing/SliceChoice.hpp"

namespace morvane {

// The file range of the code signature that the Mach-O image in `slice` names in its
// LC_CODE_SIGNATURE load command. Absent when there is none, or the header, the load commands or
// the named range do not lie inside the slice. Reads only the header and the load commands.
[[nodiscard]] std::optional<FileRange> findCodeSignature(const FileReader& file, FileRange slice);

}  // namespace morvane
