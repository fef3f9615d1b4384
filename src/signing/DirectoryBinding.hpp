#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "signing/CodeDirectory.hpp"

namespace morvane {

// True when every CodeDirectory of a signature is bound to its CMS signature. `directories`
// holds the slot-0 CodeDirectory first, which the CMS signs itself, then the alternates;
// `storedAttributes` are the signer's signed attributes as stored (absent when unreadable). The
// alternates are bound by the hash lists among those attributes: the CDHashes property list,
// one entry per CodeDirectory cut to 20 bytes, and the list of full hashes by hash type. Each
// list present must agree with the directories; more than one directory with no list naming it
// is not bound.
[[nodiscard]] bool directoriesBound(const std::vector<CodeDirectory>& directories,
                                    const std::optional<std::vector<std::byte>>& storedAttributes);

}  // namespace morvane
