#pragma once

#include <optional>
#include <string>

#include "platform/BundleInfo.hpp"
#include "signing/SignatureParts.hpp"
#include "signing/SliceSignature.hpp"

namespace morvane {

// Where the items a signature seals are found: the signed file and, when it is the main
// executable of a bundle, that bundle's folder.
struct CodeLocation {
    std::string executable;
    std::optional<std::string> bundle;
};

// True when everything the signature of `code` seals is intact: the CMS signature verifies over
// the slot-0 CodeDirectory, its signed attributes bind every other CodeDirectory, and the code
// pages match the strongest CodeDirectory. Who signed is not judged here. `parts` must have
// been read from `code.blob`.
[[nodiscard]] bool signatureIntact(const SignatureParts& parts, const SliceSignature& code,
                                   const CodeLocation& location, const BundleInfo& bundles);

}  // namespace morvane
