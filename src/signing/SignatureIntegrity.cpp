#include "signing/SignatureIntegrity.hpp"

#include "signing/DirectoryBinding.hpp"
#include "signing/PageHashes.hpp"
#include "signing/SignedAttributes.hpp"

namespace morvane {

bool signatureIntact(const SignatureParts& parts, const SliceSignature& code,
                     const CodeLocation& /*location*/, const BundleInfo& /*bundles*/) {
    const auto& directories = parts.directories;
    return parts.cms.signs(directories.front().bytes) &&
           directoriesBound(directories, storedSignedAttributes(*parts.blobs.cms)) &&
           codePagesMatch(strongestDirectory(directories), code.file, code.slice);
}

}  // namespace morvane
