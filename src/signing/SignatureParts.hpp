#pragma once

#include <optional>
#include <vector>

#include "macho/ByteReader.hpp"
#include "signing/CmsSignature.hpp"
#include "signing/CodeDirectory.hpp"
#include "signing/SuperBlob.hpp"

namespace morvane {

// The pieces of a CMS-signed embedded signature, as views into its bytes.
struct SignatureParts {
    SuperBlob blobs;
    std::vector<CodeDirectory> directories;  // slot 0 first, then the alternates as stored
    CmsSignature cms;
};

// The parts of `signature`; absent when it has no slot-0 CodeDirectory or no readable CMS
// signature, or any CodeDirectory is malformed. The views stay valid as long as `signature`.
[[nodiscard]] std::optional<SignatureParts> readSignatureParts(ByteView signature);

// The CodeDirectory code is judged by: the first of the strongest hash type. `directories` must
// not be empty.
[[nodiscard]] const CodeDirectory& strongestDirectory(
    const std::vector<CodeDirectory>& directories);

}  // namespace morvane
