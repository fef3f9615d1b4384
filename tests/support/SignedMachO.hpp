#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "signing/CodeDirectory.hpp"
#include "support/TestChain.hpp"

namespace morvane::test {

inline constexpr std::uint32_t cpuArm64 = 0x0100000C;
inline constexpr std::uint32_t cpuX86_64 = 0x01000007;
inline constexpr std::uint32_t cpuI386 = 0x7;
inline constexpr std::uint32_t cpuPpc = 0x12;
inline constexpr std::uint32_t subtypeArm64e = 2;

// What the signed Mach-O laid out by buildSignedMachO holds.
struct MachOSignatureOptions {
    std::uint32_t cpuType = cpuArm64;
    std::uint32_t cpuSubtype = 0;
    std::size_t codeSize = 3 * 4096 + 321;  // bytes of filler code after the load commands
    std::uint8_t pageSizeLog2 = 12;
    // Hash types of the CodeDirectories: the first in slot 0, the others as alternates.
    std::vector<CodeHashType> directories = {CodeHashType::sha256};
    std::optional<std::string> team;
    // Overrides `team` in the slot-0 CodeDirectory.
    std::optional<std::string> slotZeroTeam;
    // Sealed items: each one present gets its special-slot hash in every CodeDirectory. The
    // blobs (payloads without their header) are stored in the SuperBlob.
    std::optional<std::string> requirements;
    std::optional<std::string> entitlements;
    std::optional<std::string> derEntitlements;
    std::optional<std::string> infoPlist;
    bool infoPlistSection = false;  // also embed infoPlist as __TEXT,__info_plist
    std::optional<std::string> codeResources;
    // Null: no CMS blob, as in linker-signed and ad-hoc code.
    const TestChain* signer = nullptr;
    // Which signed attributes name the CodeDirectories by their hashes.
    bool hashPlist = true;
    bool hashesByType = true;
    // Store the per-hash-type list out of DER order and sign the attributes as stored; needs two
    // CodeDirectories.
    bool unsortedAttributes = false;
    // Write the CMS with indefinite lengths (BER) instead of DER.
    bool berEncoding = false;
    // Put the code limit only in the 64-bit field, with 0 in the 32-bit one.
    bool codeLimitIn64BitField = false;
};

struct SignedMachO {
    std::string bytes;
    std::size_t signatureOffset = 0;  // file offset of the SuperBlob
    std::size_t signatureSize = 0;    // the reserved size named by LC_CODE_SIGNATURE
    std::size_t codeLimit = 0;
    std::vector<std::size_t> directoryOffsets;  // file offsets of the CodeDirectories
    // Where each directory's code-slot hashes start inside it; its special-slot hashes lie
    // just before, the last slot first.
    std::vector<std::size_t> hashOffsets;
    std::vector<std::size_t> blobOffsets;  // file offsets of the sealed blobs, by slot
};

// The special slots the fixture fills, by number.
inline constexpr std::uint32_t fixtureSlotInfoPlist = 1;
inline constexpr std::uint32_t fixtureSlotRequirements = 2;
inline constexpr std::uint32_t fixtureSlotResources = 3;
inline constexpr std::uint32_t fixtureSlotEntitlements = 5;
inline constexpr std::uint32_t fixtureSlotDerEntitlements = 7;
inline constexpr std::uint32_t fixtureSpecialSlots = 7;

// A minimal 64-bit Mach-O executable (__TEXT, __LINKEDIT, LC_CODE_SIGNATURE) whose signature is
// a SuperBlob with CodeDirectories over its own pages and, with a signer, a detached CMS
// signature over the slot-0 CodeDirectory.
[[nodiscard]] SignedMachO buildSignedMachO(const MachOSignatureOptions& options);

// The CodeDirectories a signature's signed attributes name, with the lists that name them.
struct DirectoryHashes {
    std::vector<std::pair<CodeHashType, std::string>> directories;
    bool plist = true;
    bool byType = true;
};

// A detached CMS SignedData over `content`, signed by the chain's leaf and carrying all three
// certificates, with the hash lists of `hashes` among its signed attributes. Unsorted attributes
// need at least two directories in the per-hash-type list.
[[nodiscard]] std::string cmsOver(const std::string& content, const TestChain& signer,
                                  bool unsortedAttributes, bool berEncoding,
                                  const DirectoryHashes& hashes = {});

struct UniversalSlice {
    std::uint32_t cpuType;
    std::uint32_t cpuSubtype;
    std::string bytes;
};

// A universal file (32-bit header) holding the slices in order, each aligned to 2^14.
[[nodiscard]] std::string buildUniversal(const std::vector<UniversalSlice>& slices);

}  // namespace morvane::test
