#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "macho/ByteReader.hpp"

namespace morvane {

enum class CodeHashType : std::uint8_t { sha1 = 1, sha256 = 2, sha256Truncated = 3, sha384 = 4 };

// The fields of a CodeDirectory blob that are checked, with a view of the blob itself.
struct CodeDirectory {
    ByteView bytes;  // the whole blob, as signed
    std::uint32_t version = 0;
    CodeHashType hashType = CodeHashType::sha1;
    std::uint8_t hashSize = 0;
    std::uint8_t pageSizeLog2 = 0;  // 0: the whole code is one page
    std::uint32_t specialSlotCount = 0;
    std::uint32_t codeSlotCount = 0;
    std::uint32_t hashOffset = 0;
    std::uint64_t codeLimit = 0;
    std::optional<std::string> teamIdentifier;
};

// A CodeDirectory blob read with its bounds checked: the special-slot and code-slot hashes lie
// inside the blob and the hash size fits the hash type. Absent otherwise, or for an unknown hash
// type.
[[nodiscard]] std::optional<CodeDirectory> parseCodeDirectory(ByteView blob);

// The hash stored for special slot `slot` (1 and up), which lies before the code slots; absent
// beyond the directory's special-slot count.
[[nodiscard]] std::optional<ByteView> specialSlotHash(const CodeDirectory& directory,
                                                      std::uint32_t slot);

// Larger is stronger: SHA-384, SHA-256, truncated SHA-256, SHA-1.
[[nodiscard]] int hashStrength(CodeHashType type);

// The digest length of a hash type in a CodeDirectory.
[[nodiscard]] std::uint8_t hashLength(CodeHashType type);

}  // namespace morvane
