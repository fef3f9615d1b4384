// Feeds arbitrary text to the cache decoder; whatever decodes must survive a save and reload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scan/ScanFile.hpp"

namespace {

// Doubles are compared by value, so NaN (never written) must not reach the comparison.
bool sameFile(const morvane::ScanFile& a, const morvane::ScanFile& b) {
    return a.date == b.date && a.roots == b.roots && a.hits == b.hits &&
           a.signatures == b.signatures;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto decoded = morvane::decodeScanFile(text);
    if (!decoded) return 0;
    const auto reloaded = morvane::decodeScanFile(morvane::encodeScanFile(*decoded));
    if (!reloaded || !sameFile(*decoded, *reloaded)) std::abort();
    return 0;
}
