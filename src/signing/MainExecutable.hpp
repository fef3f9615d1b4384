#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "signing/SealedLayout.hpp"

namespace morvane {

// The main executable of a sealed folder as its signature has to name it, with the bytes of the
// Info.plist that names it, which the executable's slot 1 must seal.
struct MainExecutable {
    std::string path;
    std::vector<std::byte> infoPlist;
};

// CFBundleExecutable of the folder's Info.plist: a single name of a regular file (not a link)
// in its executable folder. Absent when the Info.plist cannot be read or names no such file;
// no other key and no guess from the folder's name stands in for it.
[[nodiscard]] std::optional<MainExecutable> mainExecutable(const SealedFolder& folder);

}  // namespace morvane
