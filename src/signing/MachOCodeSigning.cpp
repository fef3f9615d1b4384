#include "signing/MachOCodeSigning.hpp"

#include <openssl/objects.h>

#include "platform/FolderAccess.hpp"
#include "signing/BundleExecutable.hpp"
#include "signing/CertificateChain.hpp"
#include "signing/CmsSignature.hpp"
#include "signing/CodeDirectory.hpp"
#include "signing/CodeValidity.hpp"
#include "signing/SliceSignature.hpp"
#include "signing/SuperBlob.hpp"

namespace morvane {

namespace {

// The strongest of the CodeDirectories that can be read, as the code is judged by it.
std::optional<CodeDirectory> judgedDirectory(const SuperBlob& parts) {
    std::vector<CodeDirectory> directories;
    if (parts.codeDirectory)
        if (const auto directory = parseCodeDirectory(*parts.codeDirectory))
            directories.push_back(*directory);
    for (const auto blob : parts.alternateDirectories)
        if (const auto directory = parseCodeDirectory(blob)) directories.push_back(*directory);
    if (directories.empty()) return std::nullopt;
    return strongestDirectory(directories);
}

// The names of a slice's signature, read without validating it.
void readNames(const SliceSignature& signature, CodeSignature& names) {
    const auto parts = parseSuperBlob(signature.blob);
    if (!parts) return;
    if (const auto directory = judgedDirectory(*parts))
        names.teamIdentifier = directory->teamIdentifier;
    if (parts->cms)
        if (const auto cms = CmsSignature::parse(*parts->cms))
            if (const X509* leaf = cms->signerCertificate())
                names.leafCommonName = subjectEntry(leaf, NID_commonName);
}

// The file whose signature speaks for the code: the path itself, or a bundle's main executable.
// Absent for a bundle without a findable executable, which has no signature.
std::optional<std::string> signedFile(const std::string& path, DeepPathKind kind,
                                      const BundleInfo& bundles) {
    if (kind != DeepPathKind::folder) return path;
    return bundleExecutable(path, bundles);
}

}  // namespace

MachOCodeSigning::MachOCodeSigning(const BundleInfo& bundles, TrustedAnchors anchors)
    : bundles_(bundles), anchors_(std::move(anchors)) {}

CodeSignature MachOCodeSigning::signatureOf(const std::string& path, AppleAnchorCheck check) const {
    // A path the walk recorded may be longer than PATH_MAX.
    const auto kind = deepPathKind(path);
    if (kind == DeepPathKind::missing) return {};
    const auto file = signedFile(path, kind, bundles_);
    if (!file) return {};
    CodeSignature signature;
    if (check == AppleAnchorCheck::check)
        signature.appleAnchored = CodeValidity(bundles_, anchors_).valid(path);
    if (const auto slice = readSliceSignature(*file)) readNames(*slice, signature);
    return signature;
}

}  // namespace morvane
