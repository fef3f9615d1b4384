#include "signing/SignatureIntegrity.hpp"

#include <algorithm>

#include "signing/DirectoryBinding.hpp"
#include "signing/MachOSection.hpp"
#include "signing/PageHashes.hpp"
#include "signing/SignedAttributes.hpp"
#include "signing/SpecialSlots.hpp"

namespace morvane {

namespace {

SealedItems itemsOf(const SuperBlob& blobs, const SealedFiles& files) {
    return {files.infoPlist, blobs.requirements, files.codeResources, blobs.entitlements,
            blobs.derEntitlements};
}

bool specialSlotsIntact(const SignatureParts& parts, const SealedFiles& files) {
    const auto items = itemsOf(parts.blobs, files);
    return std::ranges::all_of(parts.directories,
                               [&](const CodeDirectory& d) { return specialSlotsMatch(d, items); });
}

}  // namespace

bool anySeals(const SignatureParts& parts, std::uint32_t slot) {
    return std::ranges::any_of(parts.directories,
                               [&](const CodeDirectory& d) { return sealsSlot(d, slot); });
}

bool allSeal(const SignatureParts& parts, std::uint32_t slot) {
    return std::ranges::all_of(parts.directories,
                               [&](const CodeDirectory& d) { return sealsSlot(d, slot); });
}

std::optional<std::vector<std::byte>> embeddedInfoPlist(const FileReader& file, FileRange slice) {
    const auto section = findSection(file, slice, "__TEXT", "__info_plist");
    if (!section || section->size > maxInfoPlistSize) return std::nullopt;
    return file.read(section->offset, section->size);
}

bool directoryIntact(const CodeDirectory& directory, const SuperBlob& blobs, const FileReader& file,
                     FileRange slice, const SealedFiles& files) {
    return specialSlotsMatch(directory, itemsOf(blobs, files)) &&
           codePagesMatch(directory, file, slice);
}

bool signatureIntact(const SignatureParts& parts, const FileReader& file, FileRange slice,
                     const SealedFiles& files) {
    const auto& directories = parts.directories;
    return parts.cms.signs(directories.front().bytes) &&
           directoriesBound(directories, storedSignedAttributes(*parts.blobs.cms)) &&
           specialSlotsIntact(parts, files) &&
           codePagesMatch(strongestDirectory(directories), file, slice);
}

}  // namespace morvane
