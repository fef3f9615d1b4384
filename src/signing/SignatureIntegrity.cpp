#include "signing/SignatureIntegrity.hpp"

#include <algorithm>
#include <filesystem>

#include "platform/BundleLayout.hpp"
#include "signing/DirectoryBinding.hpp"
#include "signing/MachOSection.hpp"
#include "signing/PageHashes.hpp"
#include "signing/SignedAttributes.hpp"
#include "signing/SpecialSlots.hpp"

namespace morvane {

namespace {

// Far beyond any real file of these kinds; keeps a hostile one from being read whole.
constexpr std::uint64_t maxInfoPlistSize = 8u << 20;
constexpr std::uint64_t maxCodeResourcesSize = 64u << 20;
constexpr std::string_view codeResourcesPath = "_CodeSignature/CodeResources";

using Bytes = std::optional<std::vector<std::byte>>;

Bytes readSmallFile(const std::string& path, std::uint64_t limit) {
    const auto file = FileReader::open(path);
    if (!file || file->size() > limit) return std::nullopt;
    return file->read(0, file->size());
}

std::optional<ByteView> viewOf(const Bytes& bytes) {
    if (!bytes) return std::nullopt;
    return ByteView(*bytes);
}

bool anySeals(const std::vector<CodeDirectory>& directories, std::uint32_t slot) {
    return std::ranges::any_of(directories,
                               [&](const CodeDirectory& d) { return sealsSlot(d, slot); });
}

// A bundle's main executable is sealed with the bundle's Info.plist, a loose file with the
// property list in its own __TEXT,__info_plist section.
Bytes infoPlistOf(const SliceSignature& code, const CodeLocation& location) {
    if (location.bundle)
        return readSmallFile(bundleLayout(*location.bundle).infoPlist, maxInfoPlistSize);
    const auto section = findSection(code.file, code.slice, "__TEXT", "__info_plist");
    if (!section || section->size > maxInfoPlistSize) return std::nullopt;
    return code.file.read(section->offset, section->size);
}

Bytes codeResourcesOf(const CodeLocation& location) {
    if (!location.bundle) return std::nullopt;
    return readSmallFile(sealedFolder(*location.bundle) + "/" + std::string(codeResourcesPath),
                         maxCodeResourcesSize);
}

// Every special slot of every CodeDirectory; the files are read only when some slot seals them.
bool specialSlotsIntact(const SignatureParts& parts, const SliceSignature& code,
                        const CodeLocation& location, const Bytes& codeResources) {
    const auto& directories = parts.directories;
    const Bytes infoPlist =
        anySeals(directories, slotInfoPlist) ? infoPlistOf(code, location) : std::nullopt;
    const SealedItems items{viewOf(infoPlist), parts.blobs.requirements, viewOf(codeResources),
                            parts.blobs.entitlements, parts.blobs.derEntitlements};
    return std::ranges::all_of(directories,
                               [&](const CodeDirectory& d) { return specialSlotsMatch(d, items); });
}

}  // namespace

std::string sealedFolder(const std::string& bundle) {
    const auto layout = bundleLayout(bundle);
    switch (layout.kind) {
        case BundleKind::deep:
            return bundle + "/Contents";
        case BundleKind::framework:
            return bundle + "/Versions/Current";
        case BundleKind::shallow:
            break;
    }
    return bundle;
}

bool signatureIntact(const SignatureParts& parts, const SliceSignature& code,
                     const CodeLocation& location, const BundleInfo& /*bundles*/) {
    const auto& directories = parts.directories;
    if (!parts.cms.signs(directories.front().bytes) ||
        !directoriesBound(directories, storedSignedAttributes(*parts.blobs.cms)))
        return false;
    const Bytes codeResources =
        anySeals(directories, slotResourceDirectory) ? codeResourcesOf(location) : std::nullopt;
    return specialSlotsIntact(parts, code, location, codeResources) &&
           codePagesMatch(strongestDirectory(directories), code.file, code.slice);
}

}  // namespace morvane
