#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/TempDir.hpp"

namespace morvane::test {

// Writes a shell script into the folder and makes it executable; returns its absolute path.
inline std::string writeExecutableScript(const TempDir& dir, std::string_view relative,
                                         std::string_view body) {
    const std::string path = dir.write(relative, "#!/bin/sh\n" + std::string(body));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

}  // namespace morvane::test
