#pragma once

#include <functional>
#include <set>
#include <string>

#include "signing/ByteReader.hpp"
#include "signing/ResourceSeal.hpp"

namespace morvane {

// True when the code at `path` (a file or a bundle folder) is the nested code whose
// CodeDirectory hash is `cdhash`.
using NestedCodeCheck = std::function<bool(const std::string& path, ByteView cdhash)>;

// True when `folder` holds what `seal` records: every sealed file with its hash, every symbolic
// link with its target, every nested code with its CodeDirectory hash, each present unless it is
// optional; and no file or nested code the seal's rules would seal is present unrecorded. Paths
// that no rule covers or an omitting rule covers are ignored, as are `excluded` (relative paths:
// the main executable and the signature folder). Symbolic links are never followed. False as
// well when the folder cannot be walked, or holds more than maxSealedFolderEntries entries or
// deeper folders than maxSealedFolderDepth.
[[nodiscard]] bool resourcesIntact(const ResourceSeal& seal, const std::string& folder,
                                   const std::set<std::string>& excluded,
                                   const NestedCodeCheck& nestedCode);

inline constexpr std::size_t maxSealedFolderEntries = 1'000'000;
inline constexpr int maxSealedFolderDepth = 64;

}  // namespace morvane
