#pragma once

#include <openssl/x509.h>

#include <optional>
#include <string>
#include <vector>

#include "signing/OpenSslHandles.hpp"

namespace morvane {

// `leaf`, then its issuer, and so on among `pool`, matched by issuer name (and key identifiers
// where present); ends at a self-issued certificate or when no issuer is found. Never repeats a
// certificate.
[[nodiscard]] std::vector<X509*> issuerChain(X509* leaf, const std::vector<X509Pointer>& pool);

// The text of the last subject entry of type `nid` (such as NID_commonName); absent when there
// is none.
[[nodiscard]] std::optional<std::string> subjectEntry(const X509* certificate, int nid);

}  // namespace morvane
