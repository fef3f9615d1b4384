#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>

#include "signing/AppleAnchor.hpp"
#include "signing/OpenSslHandles.hpp"

namespace morvane::test {

using KeyPointer = std::unique_ptr<EVP_PKEY, OpenSslFree<EVP_PKEY, EVP_PKEY_free>>;

struct TestIdentity {
    X509Pointer certificate;
    KeyPointer key;
};

// A three-certificate chain made for a test: a self-signed root, an intermediate authority and
// a leaf whose validity period has already ended (signatures outlive certificates). RSA-2048 and
// SHA-256 throughout.
struct TestChain {
    TestIdentity root;
    TestIdentity intermediate;
    TestIdentity leaf;

    [[nodiscard]] CertificateFingerprint rootFingerprint() const;
    [[nodiscard]] TrustedAnchors anchors() const { return {{rootFingerprint()}}; }
};

struct ChainNames {
    std::string root = "Test Root CA";
    std::string intermediateCommonName;
    std::string intermediateOrganisation;
    std::string leafCommonName;
};

// Who signs the intermediate: the root, or a stray key while it still names the root as its
// issuer (by name and key identifier), as a forger would.
enum class IntermediateSigner { root, strayKey };

[[nodiscard]] TestChain makeTestChain(const ChainNames& names,
                                      IntermediateSigner signer = IntermediateSigner::root);

// A chain like Apple's own: intermediate "Apple Code Signing Certification Authority" of
// "Apple Inc.", leaf "Software Signing". Made once per test run.
[[nodiscard]] const TestChain& appleLikeChain();
// A developer-program chain: intermediate "Developer ID Certification Authority" of
// "Apple Inc.", leaf "Developer ID Application: Example Tools Ltd (AB12CD34EF)".
[[nodiscard]] const TestChain& developerChain();

}  // namespace morvane::test
