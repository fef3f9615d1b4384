#include "SignatureExamination.hpp"

#include <openssl/objects.h>

#include <cstdlib>

#include "signing/AppleAnchor.hpp"
#include "signing/CertificateChain.hpp"
#include "signing/CmsSignature.hpp"
#include "signing/CodeDirectory.hpp"
#include "signing/DirectoryBinding.hpp"
#include "signing/MachOSection.hpp"
#include "signing/PageHashes.hpp"
#include "signing/SignedAttributes.hpp"
#include "signing/SpecialSlots.hpp"
#include "signing/SuperBlob.hpp"

namespace morvane::fuzz {

namespace {

// A view must lie inside the blob it came from; anything else is a read out of bounds waiting
// to happen even when the sanitizer does not see it.
void requireInside(ByteView part, ByteView whole) {
    if (part.empty()) return;
    if (part.data() < whole.data() || part.data() + part.size() > whole.data() + whole.size())
        std::abort();
}

std::optional<CodeDirectory> examineDirectory(ByteView blob, ByteView whole, const SuperBlob& parts,
                                              const std::optional<SignedCode>& code) {
    auto directory = parseCodeDirectory(blob);
    if (!directory) return std::nullopt;
    requireInside(directory->bytes, whole);
    for (std::uint32_t slot = 1; slot <= directory->specialSlotCount + 1; ++slot)
        if (const auto hash = specialSlotHash(*directory, slot))
            requireInside(*hash, directory->bytes);
    (void)specialSlotsMatch(*directory, {std::nullopt, parts.requirements, std::nullopt,
                                         parts.entitlements, parts.derEntitlements});
    if (code) (void)codePagesMatch(*directory, code->file, code->slice);
    return directory;
}

TrustedAnchors everyCertificate(const CmsSignature& cms) {
    TrustedAnchors anchors;
    for (const auto& certificate : cms.certificates())
        if (const auto fingerprint = fingerprintOf(certificate.get()))
            anchors.fingerprints.push_back(*fingerprint);
    return anchors;
}

void examineCms(ByteView der, ByteView signedDirectory,
                const std::vector<CodeDirectory>& directories) {
    const auto attributes = storedSignedAttributes(der);
    if (attributes)
        if (const auto parsed = parseSignedAttributes(*attributes))
            for (const auto& attribute : *parsed) {
                requireInside(attribute.type, *attributes);
                for (const auto& value : attribute.values) requireInside(value.whole, *attributes);
            }
    if (!directories.empty()) (void)directoriesBound(directories, attributes);
    const auto cms = CmsSignature::parse(der);
    if (!cms) return;
    X509* signer = cms->signerCertificate();
    (void)cms->signs(signedDirectory);
    if (!signer) return;
    const auto chain = issuerChain(signer, cms->certificates());
    for (X509* certificate : chain) (void)subjectEntry(certificate, NID_commonName);
    (void)chainsToAppleAnchor(chain, everyCertificate(*cms));
    (void)chainsToAppleAnchor(chain, appleRootAnchors());
}

}  // namespace

void examineSignatureBlob(ByteView blob, const std::optional<SignedCode>& code) {
    const auto parts = parseSuperBlob(blob);
    if (!parts) return;
    for (const auto& sealed : {parts->requirements, parts->entitlements, parts->derEntitlements})
        if (sealed) requireInside(*sealed, blob);
    ByteView signedDirectory;
    std::vector<CodeDirectory> directories;
    if (parts->codeDirectory) {
        requireInside(*parts->codeDirectory, blob);
        signedDirectory = *parts->codeDirectory;
        if (auto directory = examineDirectory(*parts->codeDirectory, blob, *parts, code))
            directories.push_back(*directory);
    }
    for (const auto alternate : parts->alternateDirectories) {
        requireInside(alternate, blob);
        if (auto directory = examineDirectory(alternate, blob, *parts, code))
            directories.push_back(*directory);
    }
    if (parts->cms) {
        requireInside(*parts->cms, blob);
        examineCms(*parts->cms, signedDirectory, directories);
    }
    if (code)
        if (const auto section = findSection(code->file, code->slice, "__TEXT", "__info_plist"))
            if (section->offset < code->slice.offset ||
                section->offset + section->size > code->slice.offset + code->slice.size)
                std::abort();
}

}  // namespace morvane::fuzz
