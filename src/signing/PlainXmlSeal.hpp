#pragma once

#include <optional>
#include <string_view>

#include "signing/ResourceSeal.hpp"

namespace morvane {

// The seal of a CodeResources file in the plain XML that signing tools write, read in one pass
// without building a tree: an XML declaration, a document type without internal subset, the plist
// wrapper, then only dictionaries, arrays, keys, strings, data, booleans, reals and integers in
// their plain forms, text with the five named entities only, and no key twice in a dictionary.
// What this reads, libplist reads the same way within the same bounds, and the seal is the one
// parseResourceSealByLibplist finds. Absent for anything else, including a seal that would be
// refused: the general reader then judges it.
[[nodiscard]] std::optional<ResourceSeal> readPlainXmlSeal(std::string_view text);

}  // namespace morvane
