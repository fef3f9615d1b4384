// Feeds arbitrary bytes to the Mach-O header reader as if they were a file's first bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "macho/ArchReader.hpp"

namespace {

// The walk reads at most this many bytes of a file, so longer inputs say nothing new.
constexpr std::size_t headerReadLimit = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(reinterpret_cast<const std::byte*>(data),
                          size < headerReadLimit ? size : headerReadLimit);
    const auto archs = morvane::archsFromHeader(bytes);
    // A present result always names something; an empty set would become a hit without CPU.
    if (archs && archs->empty()) std::abort();
    return 0;
}
