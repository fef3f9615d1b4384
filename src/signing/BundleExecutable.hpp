#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/BundleInfo.hpp"

namespace morvane {

// The main executable of the bundle folder at `bundlePath`, where its layout keeps it, named by
// CFBundleExecutable, else NSExecutable, else the folder's name without extension. Absent when no
// such regular file exists or the name would leave the executable's folder.
// True for a single name that stays in its folder: not empty, ".", ".." nor holding a "/". Names
// read from a bundle are outside input.
[[nodiscard]] bool isPlainFileName(std::string_view name);

[[nodiscard]] std::optional<std::string> bundleExecutable(const std::string& bundlePath,
                                                          const BundleInfo& bundles);

}  // namespace morvane
