#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <vector>

#include "macho/ByteReader.hpp"
#include "signing/CodeDirectory.hpp"

namespace morvane {

// The digest of a CodeDirectory hash type (the truncated SHA-256 is SHA-256 cut to 20 bytes).
[[nodiscard]] const EVP_MD* digestFor(CodeHashType type);

// The full digest of `bytes` by the algorithm of `type` (32 bytes for the truncated SHA-256 too);
// empty when the digest cannot be computed.
[[nodiscard]] std::vector<std::byte> digestOf(CodeHashType type, ByteView bytes);

// True when `expected` is the start of the digest of `bytes`, as a CodeDirectory stores hashes.
[[nodiscard]] bool digestStartsWith(CodeHashType type, ByteView bytes, ByteView expected);

}  // namespace morvane
