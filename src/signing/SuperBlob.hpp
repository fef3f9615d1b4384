#pragma once

#include <optional>
#include <vector>

#include "macho/ByteReader.hpp"

namespace morvane {

// The blobs of an embedded signature that are read, as views into the signature's bytes.
struct SuperBlob {
    std::optional<ByteView> codeDirectory;       // slot 0, whole blob with its header
    std::vector<ByteView> alternateDirectories;  // slots from 0x1000, whole blobs
    std::optional<ByteView> requirements;        // slot 2, whole blob
    std::optional<ByteView> entitlements;        // slot 5, whole blob
    std::optional<ByteView> derEntitlements;     // slot 7, whole blob
    std::optional<ByteView> cms;                 // slot 0x10000, the DER without the blob header
};

// The slots of an embedded-signature SuperBlob. Absent when the magic is wrong or the index or
// any indexed blob does not lie inside the SuperBlob's stated length and `signature`.
[[nodiscard]] std::optional<SuperBlob> parseSuperBlob(ByteView signature);

}  // namespace morvane
