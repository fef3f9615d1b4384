#pragma once

#include <string>
#include <variant>
#include <vector>

#include "cli/Options.hpp"
#include "platform/BundleInfo.hpp"
#include "platform/Paths.hpp"

namespace morvane::cli {

// The leftovers the window would propose for removing the bundles `options.paths`, in the
// format the options choose (csv or json), or the usage error for a bundle that is not a folder.
// Each bundle is made canonical first; only ".app" roots contribute. The window's rules hold: an
// identifier another installed bundle holds (and, with --cache, one the cache recorded) is left
// out, and so is an entry named after a longer identifier such a bundle holds. Reads the file
// system only; moves nothing.
[[nodiscard]] std::variant<std::string, UsageError> leftoverPreview(const Options& options,
                                                                    const Paths& paths,
                                                                    const BundleInfo& bundleInfo);

}  // namespace morvane::cli
