// Feeds arbitrary bytes to the signature reader as an embedded-signature blob: SuperBlob,
// CodeDirectories and the CMS signature, without the Mach-O file around them.
#include <cstddef>
#include <cstdint>

#include "SignatureExamination.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    morvane::fuzz::examineSignatureBlob({reinterpret_cast<const std::byte*>(data), size},
                                        std::nullopt);
    return 0;
}
