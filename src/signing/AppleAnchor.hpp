#pragma once

#include <openssl/x509.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace morvane {

// SHA-256 over a whole DER certificate.
using CertificateFingerprint = std::array<std::uint8_t, 32>;

// The roots a chain must end in to count as Apple's anchor.
struct TrustedAnchors {
    std::vector<CertificateFingerprint> fingerprints;
};

// Apple Root CA, Apple Root CA - G2 and Apple Root CA - G3.
[[nodiscard]] TrustedAnchors appleRootAnchors();

// The fingerprint written as 64 hexadecimal digits; absent for anything else.
[[nodiscard]] std::optional<CertificateFingerprint> fingerprintFromHex(std::string_view hex);

[[nodiscard]] std::optional<CertificateFingerprint> fingerprintOf(X509* certificate);

// True when `chain` (leaf first) reaches a certificate whose fingerprint is trusted, every
// certificate up to it is signed by the next, and the one directly below it is Apple's code
// signing authority. Validity periods are not checked: signatures outlive certificates.
[[nodiscard]] bool chainsToAppleAnchor(const std::vector<X509*>& chain,
                                       const TrustedAnchors& anchors);

}  // namespace morvane
