#include "signing/MachOCodeSigning.hpp"

#include <openssl/objects.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "signing/BundleExecutable.hpp"
#include "signing/CertificateChain.hpp"
#include "signing/CmsSignature.hpp"
#include "signing/CodeDirectory.hpp"
#include "signing/PageHashes.hpp"
#include "signing/SignInfoReader.hpp"
#include "signing/SliceSignature.hpp"
#include "signing/SuperBlob.hpp"

namespace morvane {

namespace {

struct MachOStaticCode final : StaticCode {
    // Absent for a bundle without a findable executable: such code has no signature.
    std::optional<std::string> executable;
};

struct AppleAnchorRequirement final : CodeRequirement {};

struct OpenSslCertificate final : Certificate {
    explicit OpenSslCertificate(X509Pointer owned) : certificate(std::move(owned)) {}
    X509Pointer certificate;
};

// The signed CodeDirectory in slot 0 and the strongest one present: both must match the pages,
// because only slot 0 is bound to the CMS signature.
std::optional<std::vector<CodeDirectory>> directoriesToCheck(const SuperBlob& parts) {
    const auto signedDirectory = parseCodeDirectory(*parts.codeDirectory);
    if (!signedDirectory) return std::nullopt;
    CodeDirectory strongest = *signedDirectory;
    for (const auto blob : parts.alternateDirectories) {
        const auto alternate = parseCodeDirectory(blob);
        if (!alternate) return std::nullopt;
        if (hashStrength(alternate->hashType) > hashStrength(strongest.hashType))
            strongest = *alternate;
    }
    std::vector<CodeDirectory> directories{*signedDirectory};
    if (strongest.bytes.data() != signedDirectory->bytes.data()) directories.push_back(strongest);
    return directories;
}

bool isAppleAnchored(const SliceSignature& signature, const TrustedAnchors& anchors) {
    const auto parts = parseSuperBlob(signature.blob);
    if (!parts || !parts->codeDirectory || !parts->cms) return false;
    const auto directories = directoriesToCheck(*parts);
    const auto cms = CmsSignature::parse(*parts->cms);
    if (!directories || !cms) return false;
    X509* signer = cms->signerCertificate();
    if (!signer || !cms->signs(directories->front().bytes) ||
        !chainsToAppleAnchor(issuerChain(signer, cms->certificates()), anchors))
        return false;
    return std::ranges::all_of(*directories, [&](const CodeDirectory& directory) {
        return codePagesMatch(directory, signature.file, signature.slice);
    });
}

std::vector<std::unique_ptr<Certificate>> leafFirstCertificates(const CmsSignature& cms) {
    std::vector<std::unique_ptr<Certificate>> certificates;
    X509* signer = cms.signerCertificate();
    if (!signer) return certificates;
    for (X509* certificate : issuerChain(signer, cms.certificates()))
        certificates.push_back(std::make_unique<OpenSslCertificate>(shareCertificate(certificate)));
    return certificates;
}

SigningInformation informationOf(const SliceSignature& signature) {
    SigningInformation information;
    const auto parts = parseSuperBlob(signature.blob);
    if (!parts) return information;
    if (parts->codeDirectory)
        if (const auto directory = parseCodeDirectory(*parts->codeDirectory))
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
    namespace fs = std::filesystem;
    std::error_code error;
    const auto status = fs::status(path, error);
    if (error || !fs::exists(status)) return {signingNoSuchPath, nullptr};
    auto code = std::make_unique<MachOStaticCode>();
    code->executable = fs::is_directory(status) ? bundleExecutable(path, bundles_) : path;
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
    const auto signature = readSliceSignature(*machO->executable);
    if (!signature) return signingNotSigned;
    return isAppleAnchored(*signature, anchors_) ? signingSuccess : signingInvalid;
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
