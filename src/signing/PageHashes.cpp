#include "signing/PageHashes.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "signing/OpenSslHandles.hpp"

namespace morvane {

namespace {

constexpr std::size_t readChunkSize = 64 * 1024;
// Beyond this a page-size exponent cannot describe a real page.
constexpr std::uint8_t maxPageSizeLog2 = 32;

// The digest of `count` bytes of the file, read in chunks so any page size is fine.
bool hashRange(const FileReader& file, std::uint64_t offset, std::uint64_t count,
               const EVP_MD* digest, EVP_MD_CTX* context, std::vector<std::byte>& chunk,
               std::array<unsigned char, EVP_MAX_MD_SIZE>& out) {
    if (EVP_DigestInit_ex(context, digest, nullptr) != 1) return false;
    while (count > 0) {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk.size()));
        if (!file.readInto(offset, chunk.data(), part) ||
            EVP_DigestUpdate(context, chunk.data(), part) != 1)
            return false;
        offset += part;
        count -= part;
    }
    return EVP_DigestFinal_ex(context, out.data(), nullptr) == 1;
}

std::uint64_t expectedSlotCount(std::uint64_t codeLimit, std::uint64_t pageSize) {
    return codeLimit / pageSize + (codeLimit % pageSize != 0 ? 1 : 0);
}

}  // namespace

bool codePagesMatch(const CodeDirectory& directory, const FileReader& file, FileRange slice) {
    if (directory.codeLimit > slice.size || directory.pageSizeLog2 >= maxPageSizeLog2) return false;
    const std::uint64_t pageSize = directory.pageSizeLog2 == 0
                                       ? std::max<std::uint64_t>(directory.codeLimit, 1)
                                       : std::uint64_t{1} << directory.pageSizeLog2;
    if (expectedSlotCount(directory.codeLimit, pageSize) != directory.codeSlotCount) return false;

    const DigestContextPointer context(EVP_MD_CTX_new());
    const EVP_MD* digest = digestFor(directory.hashType);
    if (!context || !digest) return false;
    std::vector<std::byte> chunk(readChunkSize);
    std::array<unsigned char, EVP_MAX_MD_SIZE> hash{};
    for (std::uint32_t slot = 0; slot < directory.codeSlotCount; ++slot) {
        const std::uint64_t start = std::uint64_t{slot} * pageSize;
        const auto length = std::min(pageSize, directory.codeLimit - start);
        if (!hashRange(file, slice.offset + start, length, digest, context.get(), chunk, hash))
            return false;
        const auto stored = directory.bytes.subspan(
            directory.hashOffset + std::size_t{slot} * directory.hashSize, directory.hashSize);
        if (std::memcmp(stored.data(), hash.data(), directory.hashSize) != 0) return false;
    }
    return true;
}

}  // namespace morvane
