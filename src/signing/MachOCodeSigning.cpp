#include "signing/MachOCodeSigning.hpp"

#include <openssl/objects.h>

#include "platform/FolderAccess.hpp"
#include "signing/BundleExecutable.hpp"
#include "signing/CertificateChain.hpp"
#include "signing/CmsSignature.hpp"
#include "signing/CodeDirectory.hpp"
#include "signing/CodeValidity.hpp"
#include "signing/SignInfoReader.hpp"
#include "signing/SliceSignature.hpp"
#include "signing/SuperBlob.hpp"

namespace morvane {

namespace {

struct MachOStaticCode final : StaticCode {
    std::string path;
    // The file whose signature speaks for the code: the path itself, or a bundle's main
    // executable. Absent for a bundle without a findable executable, which has no signature.
    std::optional<std::string> executable;
};

struct AppleAnchorRequirement final : CodeRequirement {};

struct OpenSslCertificate final : Certificate {
    explicit OpenSslCertificate(X509Pointer owned) : certificate(std::move(owned)) {}
    X509Pointer certificate;
};

std::vector<std::unique_ptr<Certificate>> leafFirstCertificates(const CmsSignature& cms) {
    std::vector<std::unique_ptr<Certificate>> certificates;
    X509* signer = cms.signerCertificate();
    if (!signer) return certificates;
    for (X509* certificate : issuerChain(signer, cms.certificates()))
        certificates.push_back(std::make_unique<OpenSslCertificate>(shareCertificate(certificate)));
    return certificates;
}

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

SigningInformation informationOf(const SliceSignature& signature) {
    SigningInformation information;
    const auto parts = parseSuperBlob(signature.blob);
    if (!parts) return information;
    if (const auto directory = judgedDirectory(*parts))
        information.teamIdentifier = directory->teamIdentifier;
    if (parts->cms)
        if (const auto cms = CmsSignature::parse(*parts->cms))
            if (auto certificates = leafFirstCertificates(*cms); !certificates.empty())
                information.certificates = std::move(certificates);
    return information;
}

}  // namespace

MachOCodeSigning::MachOCodeSigning(const BundleInfo& bundles, TrustedAnchors anchors)
    : bundles_(bundles), anchors_(std::move(anchors)) {}

StaticCodeResult MachOCodeSigning::createStaticCode(const std::string& path) const {
    // A path the walk recorded may be longer than PATH_MAX.
    const auto kind = deepPathKind(path);
    if (kind == DeepPathKind::missing) return {signingNoSuchPath, nullptr};
    auto code = std::make_unique<MachOStaticCode>();
    code->path = path;
    if (kind != DeepPathKind::folder)
        code->executable = path;
    else if (auto executable = bundleExecutable(path, bundles_))
        code->executable = std::move(*executable);
    return {signingSuccess, std::move(code)};
}

std::unique_ptr<CodeRequirement> MachOCodeSigning::createRequirement(std::string_view text) const {
    if (text != appleAnchorRequirement) return nullptr;
    return std::make_unique<AppleAnchorRequirement>();
}

SigningStatus MachOCodeSigning::checkValidity(const StaticCode& code,
                                              const CodeRequirement& requirement) const {
    const auto* machO = dynamic_cast<const MachOStaticCode*>(&code);
    if (!machO || !dynamic_cast<const AppleAnchorRequirement*>(&requirement))
        return signingRequirementFailed;
    if (!machO->executable) return signingNotSigned;
    return CodeValidity(bundles_, anchors_).valid(machO->path) ? signingSuccess : signingInvalid;
}

SigningInformationResult MachOCodeSigning::copySigningInformation(const StaticCode& code) const {
    const auto* machO = dynamic_cast<const MachOStaticCode*>(&code);
    if (!machO) return {signingInvalid, std::nullopt};
    if (!machO->executable) return {signingSuccess, SigningInformation{}};
    const auto signature = readSliceSignature(*machO->executable);
    if (!signature) return {signingSuccess, SigningInformation{}};
    return {signingSuccess, informationOf(*signature)};
}

CommonNameResult MachOCodeSigning::copyCommonName(const Certificate& certificate) const {
    const auto* openSsl = dynamic_cast<const OpenSslCertificate*>(&certificate);
    if (!openSsl) return {signingInvalid, std::nullopt};
    auto name = subjectEntry(openSsl->certificate.get(), NID_commonName);
    if (!name) return {signingNoCommonName, std::nullopt};
    return {signingSuccess, std::move(name)};
}

}  // namespace morvane
