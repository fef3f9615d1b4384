#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "macho/ByteReader.hpp"
#include "signing/FileReader.hpp"
#include "signing/SignatureParts.hpp"
#include "signing/SliceChoice.hpp"

namespace morvane {

// Far beyond any real Info.plist; keeps a hostile one from being read whole.
inline constexpr std::uint64_t maxInfoPlistSize = 8u << 20;

// The files outside the signature that its special slots may seal, each absent when the code
// has none: the Info.plist and the CodeResources file of the bundle whose main executable it is.
struct SealedFiles {
    std::optional<ByteView> infoPlist;
    std::optional<ByteView> codeResources;
};

// True when everything the signature of the Mach-O image in `slice` seals is intact: the CMS
// signature verifies over the slot-0 CodeDirectory, its signed attributes bind every other
// CodeDirectory, every special slot of every CodeDirectory matches the item it seals (blobs of
// the signature, `files`) and the code pages match the strongest CodeDirectory. What the
// CodeResources file seals in turn, and who signed, are not judged here. `parts` must have been
// read from the slice's signature.
[[nodiscard]] bool signatureIntact(const SignatureParts& parts, const FileReader& file,
                                   FileRange slice, const SealedFiles& files);

// True when the special slots and code pages of `directory` match: for a CodeDirectory that is
// bound from outside, as a seal names nested code by its hash, which needs no CMS signature.
// `blobs` must be the signature `directory` was read from.
[[nodiscard]] bool directoryIntact(const CodeDirectory& directory, const SuperBlob& blobs,
                                   const FileReader& file, FileRange slice,
                                   const SealedFiles& files);

// The property list a loose file carries in its __TEXT,__info_plist section, which its slot 1
// seals; absent when there is none or it is implausibly large.
[[nodiscard]] std::optional<std::vector<std::byte>> embeddedInfoPlist(const FileReader& file,
                                                                      FileRange slice);

// True when some CodeDirectory of `parts` seals `slot`, and when every one does.
[[nodiscard]] bool anySeals(const SignatureParts& parts, std::uint32_t slot);
[[nodiscard]] bool allSeal(const SignatureParts& parts, std::uint32_t slot);

}  // namespace morvane
