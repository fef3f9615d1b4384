#pragma once

#include <plist/plist.h>

#include <memory>
#include <span>
#include <type_traits>

namespace morvane {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPointer = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

// The property list in `bytes` (binary when it starts with "bplist00", XML otherwise) as libplist
// reads it; null when it cannot be read or does not stay within the bounds of PlistBounds.hpp,
// which are checked first. Every property list that comes from outside is read through this.
[[nodiscard]] PlistPointer parseBoundedPlist(std::span<const std::byte> bytes);

}  // namespace morvane
