#include "SignatureExamination.hpp"

#include <openssl/objects.h>

#include <cstdlib>

#include "signing/AppleAnchor.hpp"
#include "signing/CertificateChain.hpp"
#include "signing/CmsSignature.hpp"
#include "signing/CodeDirectory.hpp"
#include "signing/PageHashes.hpp"
#include "signing/SignedAttributes.hpp"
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

void examineDirectory(ByteView blob, ByteView whole, const std::optional<SignedCode>& code) {
    const auto directory = parseCodeDirectory(blob);
    if (!directory) return;
    requireInside(directory->bytes, whole);
    if (code) (void)codePagesMatch(*directory, code->file, code->slice);
}

TrustedAnchors everyCertificate(const CmsSignature& cms) {
    TrustedAnchors anchors;
    for (const auto& certificate : cms.certificates())
        if (const auto fingerprint = fingerprintOf(certificate.get()))
            anchors.fingerprints.push_back(*fingerprint);
    return anchors;
}

void examineCms(ByteView der, ByteView signedDirectory) {
    (void)storedSignedAttributes(der);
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
    ByteView signedDirectory;
    if (parts->codeDirectory) {
        requireInside(*parts->codeDirectory, blob);
        signedDirectory = *parts->codeDirectory;
        examineDirectory(*parts->codeDirectory, blob, code);
    }
    for (const auto alternate : parts->alternateDirectories) {
        requireInside(alternate, blob);
        examineDirectory(alternate, blob, code);
    }
    if (parts->cms) {
        requireInside(*parts->cms, blob);
        examineCms(*parts->cms, signedDirectory);
    }
}

}  // namespace morvane::fuzz
