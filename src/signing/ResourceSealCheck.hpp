#pragma once

#include <functional>
#include <set>
#include <string>

#include "macho/ByteReader.hpp"
#include "signing/CheckBudget.hpp"
#include "signing/ResourceSeal.hpp"

namespace morvane {

// True when the code at `path` (a file or a bundle folder) is the nested code whose
// CodeDirectory hash is `cdhash`.
using NestedCodeCheck = std::function<bool(const std::string& path, ByteView cdhash)>;

// True when `folder` holds what `seal` records: every sealed file with its hash, every symbolic
// link with its target, every nested code with its CodeDirectory hash, each present unless it is
// optional; no file or nested code the seal's rules would seal is present unrecorded; and no
// Mach-O file lies where no rule seals it (no rule, or an omitting one), as no seal would then
// cover its code. Paths that no rule covers or an omitting rule covers are otherwise ignored, as
// are `excluded` (relative paths: the main executable and the signature folder). Symbolic links
// are never followed. False as well when the folder cannot be walked, its entries exceed the
// budget, or it holds deeper folders than maxSealedFolderDepth.
[[nodiscard]] bool resourcesIntact(const ResourceSeal& seal, const std::string& folder,
                                   const std::set<std::string>& excluded,
                                   const NestedCodeCheck& nestedCode, CheckBudget& budget);

inline constexpr int maxSealedFolderDepth = 64;

}  // namespace morvane
