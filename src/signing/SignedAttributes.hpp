#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "macho/ByteReader.hpp"
#include "signing/BerReader.hpp"

namespace morvane {

// The signed attributes of the first signer of a CMS SignedData exactly as they are stored, with
// their [0] IMPLICIT tag replaced by the SET tag, which is the text the signer signed. Absent when
// the structure cannot be followed or the signer has no signed attributes of definite length.
[[nodiscard]] std::optional<std::vector<std::byte>> storedSignedAttributes(ByteView cmsDer);

// One signed attribute: the contents of its OBJECT IDENTIFIER and the elements of its SET of
// values, as views into the bytes it was read from.
struct SignedAttribute {
    ByteView type;
    std::vector<BerElement> values;
};

// The attributes of a SET as storedSignedAttributes gives it, in stored order; absent when the
// SET or any attribute in it is malformed.
[[nodiscard]] std::optional<std::vector<SignedAttribute>> parseSignedAttributes(
    ByteView storedAttributes);

}  // namespace morvane
