#pragma once

#include <optional>
#include <string_view>

#include "signing/FileReader.hpp"
#include "signing/SliceChoice.hpp"

namespace morvane {

// The file range of section `section` of segment `segment` in the Mach-O image in `slice` (such
// as __TEXT,__info_plist). Absent when there is none, or the commands or the section's range do
// not lie inside the slice.
[[nodiscard]] std::optional<FileRange> findSection(const FileReader& file, FileRange slice,
                                                   std::string_view segment,
                                                   std::string_view section);

}  // namespace morvane
