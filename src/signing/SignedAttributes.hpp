#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "signing/ByteReader.hpp"

namespace morvane {

// The signed attributes of the first signer of a CMS SignedData exactly as they are stored, with
// their [0] IMPLICIT tag replaced by the SET tag, which is the text the signer signed. Absent when
// the structure cannot be followed or the signer has no signed attributes of definite length.
[[nodiscard]] std::optional<std::vector<std::byte>> storedSignedAttributes(ByteView cmsDer);

}  // namespace morvane
