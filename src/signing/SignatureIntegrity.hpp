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
// the slot-0 CodeDirectory, its signed attributes bind every other CodeDirectory, every special
// slot of every CodeDirectory matches the item it seals (blobs of the signature, the Info.plist,
// the bundle's CodeResources) and the code pages match the strongest CodeDirectory. When the
// CodeResources file is sealed, the resources it seals must hold too (see resourcesIntact;
// nested code by its CodeDirectory hash, its special slots and its pages). Who signed is not
// judged here. `parts` must have been read from `code.blob`. Reads every sealed file, so it can
// take a while for a large bundle.
[[nodiscard]] bool signatureIntact(const SignatureParts& parts, const SliceSignature& code,
                                   const CodeLocation& location, const BundleInfo& bundles);

}  // namespace morvane
