#pragma once

#include <optional>
#include <string>

#include "platform/BundleInfo.hpp"

namespace morvane {

// The main executable of the bundle folder at `bundlePath`, where its layout keeps it, named by
// CFBundleExecutable, else NSExecutable, else the folder's name without extension. Absent when no
// such regular file exists or the name would leave the executable's folder.
[[nodiscard]] std::optional<std::string> bundleExecutable(const std::string& bundlePath,
                                                          const BundleInfo& bundles);

}  // namespace morvane
