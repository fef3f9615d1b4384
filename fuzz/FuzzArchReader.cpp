// Feeds arbitrary bytes to the Mach-O header reader as if they were a file's first bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "macho/ArchReader.hpp"
#include "macho/MachOFormat.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The walk reads no more of a file than this, so longer inputs say nothing new.
    const std::span bytes(
        reinterpret_cast<const std::byte*>(data),
        size < morvane::macho::headerReadLimit ? size : morvane::macho::headerReadLimit);
    const auto archs = morvane::archsFromHeader(bytes);
    // A present result always names something; an empty set would become a hit without CPU.
    if (archs && archs->empty()) std::abort();
    return 0;
}
