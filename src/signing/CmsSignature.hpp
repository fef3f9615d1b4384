#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "macho/ByteReader.hpp"
#include "signing/OpenSslHandles.hpp"

namespace morvane {

// A detached CMS SignedData signature as embedded in signed code.
class CmsSignature {
  public:
    // Parses DER (or BER) PKCS#7 SignedData; absent when OpenSSL cannot read it.
    [[nodiscard]] static std::optional<CmsSignature> parse(ByteView der);

    // The embedded certificates, in stored order.
    [[nodiscard]] const std::vector<X509Pointer>& certificates() const { return certificates_; }
    // The certificate of the (first) signer, matched by its issuer and serial or key identifier;
    // null when it is not embedded.
    [[nodiscard]] X509* signerCertificate() const;
    // True when the signature verifies over `content` as its detached content. The signer's
    // certificate chain is not judged here.
    [[nodiscard]] bool signs(ByteView content) const;

  private:
    CmsSignature(CmsPointer cms, std::vector<std::byte> der, std::vector<X509Pointer> certificates)
        : cms_(std::move(cms)), der_(std::move(der)), certificates_(std::move(certificates)) {}
    [[nodiscard]] bool verifiesWithOpenSsl(ByteView content) const;
    [[nodiscard]] bool verifiesOverStoredAttributes(ByteView content) const;

    CmsPointer cms_;
    std::vector<std::byte> der_;
    std::vector<X509Pointer> certificates_;
};

}  // namespace morvane
