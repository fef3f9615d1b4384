#include "signing/Digest.hpp"

#include <algorithm>

namespace morvane {

namespace {

// Fetched once: a digest named by EVP_sha256() and the like is looked up again on every use.
const EVP_MD* fetched(const char* name) { return EVP_MD_fetch(nullptr, name, nullptr); }

}  // namespace

const EVP_MD* digestFor(CodeHashType type) {
    static const EVP_MD* const sha1 = fetched("SHA1");
    static const EVP_MD* const sha256 = fetched("SHA256");
    static const EVP_MD* const sha384 = fetched("SHA384");
    switch (type) {
        case CodeHashType::sha1:
            return sha1;
        case CodeHashType::sha256:
        case CodeHashType::sha256Truncated:
            return sha256;
        case CodeHashType::sha384:
            return sha384;
    }
    return nullptr;
}

std::vector<std::byte> digestOf(CodeHashType type, ByteView bytes) {
    std::vector<std::byte> digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    const EVP_MD* algorithm = digestFor(type);
    if (!algorithm ||
        EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()),
                   &length, algorithm, nullptr) != 1)
        return {};
    digest.resize(length);
    return digest;
}

bool digestStartsWith(CodeHashType type, ByteView bytes, ByteView expected) {
    const auto digest = digestOf(type, bytes);
    return !expected.empty() && expected.size() <= digest.size() &&
           std::ranges::equal(expected, std::span(digest).first(expected.size()));
}

}  // namespace morvane
