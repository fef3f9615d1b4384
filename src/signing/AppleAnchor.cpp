#include "signing/AppleAnchor.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <algorithm>
#include <charconv>

#include "signing/CertificateChain.hpp"

namespace morvane {

namespace {

constexpr std::array<std::string_view, 3> appleRootFingerprints = {
    "b0b1730ecbc7ff4505142c49f1295e6eda6bcaed7e2c68c5be91b5a11001f024",  // Apple Root CA
    "c2b9b042dd57830e7d117dac55ac8ae19407d38e41d88f3215bc3a890444a050",  // Apple Root CA - G2
    "63343abfb89a6a03ebb57e9b3f5fa7be7c4f5c756f3017b3a8c488c3653e9179",  // Apple Root CA - G3
};

constexpr std::string_view codeSigningAuthorityName = "Apple Code Signing Certification Authority";
constexpr std::string_view appleOrganisation = "Apple Inc.";

bool isTrusted(X509* certificate, const TrustedAnchors& anchors) {
    const auto fingerprint = fingerprintOf(certificate);
    return fingerprint &&
           std::ranges::find(anchors.fingerprints, *fingerprint) != anchors.fingerprints.end();
}

bool isCodeSigningAuthority(const X509* certificate) {
    return subjectEntry(certificate, NID_commonName) == codeSigningAuthorityName &&
           subjectEntry(certificate, NID_organizationName) == appleOrganisation;
}

bool isSignedBy(X509* subject, X509* issuer) {
    EVP_PKEY* key = X509_get0_pubkey(issuer);
    const bool signedBy = key && X509_verify(subject, key) == 1;
    ERR_clear_error();
    return signedBy;
}

}  // namespace

TrustedAnchors appleRootAnchors() {
    TrustedAnchors anchors;
    for (const auto hex : appleRootFingerprints)
        anchors.fingerprints.push_back(*fingerprintFromHex(hex));
    return anchors;
}

std::optional<CertificateFingerprint> fingerprintFromHex(std::string_view hex) {
    CertificateFingerprint fingerprint{};
    if (hex.size() != fingerprint.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < fingerprint.size(); ++i) {
        const char* first = hex.data() + 2 * i;
        const auto [end, error] = std::from_chars(first, first + 2, fingerprint[i], 16);
        if (error != std::errc{} || end != first + 2) return std::nullopt;
    }
    return fingerprint;
}

std::optional<CertificateFingerprint> fingerprintOf(X509* certificate) {
    CertificateFingerprint fingerprint{};
    unsigned int length = 0;
    if (X509_digest(certificate, EVP_sha256(), fingerprint.data(), &length) != 1 ||
        length != fingerprint.size())
        return std::nullopt;
    return fingerprint;
}

bool chainsToAppleAnchor(const std::vector<X509*>& chain, const TrustedAnchors& anchors) {
    for (std::size_t i = 1; i < chain.size(); ++i) {
        if (!isSignedBy(chain[i - 1], chain[i])) return false;
        if (isTrusted(chain[i], anchors)) return isCodeSigningAuthority(chain[i - 1]);
    }
    return false;
}

}  // namespace morvane
