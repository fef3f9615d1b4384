#include "signing/Digest.hpp"

#include <algorithm>

namespace morvane {

const EVP_MD* digestFor(CodeHashType type) {
    switch (type) {
        case CodeHashType::sha1:
            return EVP_sha1();
        case CodeHashType::sha256:
        case CodeHashType::sha256Truncated:
            return EVP_sha256();
        case CodeHashType::sha384:
            return EVP_sha384();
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
