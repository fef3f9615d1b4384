#include "signing/SignatureIntegrity.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/BundleLayout.hpp"
#include "signing/BundleExecutable.hpp"
#include "signing/CodeSignatureCommand.hpp"
#include "signing/Digest.hpp"
#include "signing/DirectoryBinding.hpp"
#include "signing/MachOSection.hpp"
#include "signing/PageHashes.hpp"
#include "signing/ResourceSealCheck.hpp"
#include "signing/SignedAttributes.hpp"
#include "signing/SpecialSlots.hpp"

namespace morvane {

namespace {

// Far beyond any real file of these kinds; keeps a hostile one from being read whole.
constexpr std::uint64_t maxInfoPlistSize = 8u << 20;
constexpr std::uint64_t maxCodeResourcesSize = 64u << 20;
constexpr std::string_view signatureFolder = "_CodeSignature";
constexpr std::string_view codeResourcesName = "CodeResources";

using Bytes = std::optional<std::vector<std::byte>>;

// The folder a bundle's seal covers and where its _CodeSignature folder lies: Contents of a deep
// bundle, the current version of a framework, else the bundle folder itself.
std::string sealedFolder(const std::string& bundle) {
    switch (bundleLayout(bundle).kind) {
        case BundleKind::deep:
            return bundle + "/Contents";
        case BundleKind::framework:
            return bundle + "/Versions/Current";
        case BundleKind::shallow:
            break;
    }
    return bundle;
}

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
Bytes infoPlistOf(const FileReader& file, FileRange slice, const CodeLocation& location) {
    if (location.bundle)
        return readSmallFile(bundleLayout(*location.bundle).infoPlist, maxInfoPlistSize);
    const auto section = findSection(file, slice, "__TEXT", "__info_plist");
    if (!section || section->size > maxInfoPlistSize) return std::nullopt;
    return file.read(section->offset, section->size);
}

Bytes codeResourcesOf(const CodeLocation& location) {
    if (!location.bundle) return std::nullopt;
    const auto path = sealedFolder(*location.bundle) + "/" + std::string(signatureFolder) + "/" +
                      std::string(codeResourcesName);
    return readSmallFile(path, maxCodeResourcesSize);
}

// The files the special slots of `directories` seal, read only when some slot seals them.
struct SealedFiles {
    Bytes infoPlist;
    Bytes codeResources;
};

SealedFiles sealedFilesOf(const std::vector<CodeDirectory>& directories, const FileReader& file,
                          FileRange slice, const CodeLocation& location) {
    return {
        anySeals(directories, slotInfoPlist) ? infoPlistOf(file, slice, location) : std::nullopt,
        anySeals(directories, slotResourceDirectory) ? codeResourcesOf(location) : std::nullopt};
}

bool specialSlotsIntact(const std::vector<CodeDirectory>& directories, const SuperBlob& blobs,
                        const SealedFiles& files) {
    const SealedItems items{viewOf(files.infoPlist), blobs.requirements,
                            viewOf(files.codeResources), blobs.entitlements, blobs.derEntitlements};
    return std::ranges::all_of(directories,
                               [&](const CodeDirectory& d) { return specialSlotsMatch(d, items); });
}

std::optional<CodeLocation> locationOf(const std::string& path, const BundleInfo& bundles) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) return CodeLocation{path, std::nullopt};
    auto executable = bundleExecutable(path, bundles);
    if (!executable) return std::nullopt;
    return CodeLocation{std::move(*executable), path};
}

// The CodeDirectory of the slice whose hash starts with `cdhash`, which the seal binds; its
// special slots and pages must then match it.
std::optional<bool> sliceMatches(const FileReader& file, FileRange slice, ByteView cdhash,
                                 const CodeLocation& location) {
    const auto range = findCodeSignature(file, slice);
    const auto bytes = range ? file.read(range->offset, range->size) : std::nullopt;
    const auto blobs = bytes ? parseSuperBlob(*bytes) : std::nullopt;
    if (!blobs || !blobs->codeDirectory) return std::nullopt;
    std::vector<ByteView> candidates{*blobs->codeDirectory};
    candidates.insert(candidates.end(), blobs->alternateDirectories.begin(),
                      blobs->alternateDirectories.end());
    for (const auto blob : candidates) {
        const auto directory = parseCodeDirectory(blob);
        if (!directory || !digestStartsWith(directory->hashType, directory->bytes, cdhash))
            continue;
        const std::vector<CodeDirectory> judged{*directory};
        return specialSlotsIntact(judged, *blobs, sealedFilesOf(judged, file, slice, location)) &&
               codePagesMatch(*directory, file, slice);
    }
    return std::nullopt;
}

// Nested code is sealed by the hash of one of its CodeDirectories. The seal may name any slice
// of a universal file (the one the signing machine would run), so each is tried. The nested
// code's own resources are not walked.
bool nestedCodeMatches(const std::string& path, ByteView cdhash, const BundleInfo& bundles) {
    const auto location = locationOf(path, bundles);
    const auto file = location ? FileReader::open(location->executable) : std::nullopt;
    if (!file) return false;
    for (const auto slice : allSlices(*file))
        if (const auto matches = sliceMatches(*file, slice, cdhash, *location)) return *matches;
    return false;
}

// The seal covers the sealed folder but the main executable and the signature itself.
bool bundleResourcesIntact(ByteView codeResources, const CodeLocation& location,
                           const BundleInfo& bundles) {
    const auto seal = parseResourceSeal(codeResources);
    if (!seal) return false;
    const auto folder = sealedFolder(*location.bundle);
    const auto executable =
        std::filesystem::path(location.executable).lexically_relative(folder).generic_string();
    const std::set<std::string> excluded{executable, std::string(signatureFolder),
                                         std::string(codeResourcesName)};
    return resourcesIntact(*seal, folder, excluded, [&](const std::string& path, ByteView hash) {
        return nestedCodeMatches(path, hash, bundles);
    });
}

}  // namespace

bool signatureIntact(const SignatureParts& parts, const SliceSignature& code,
                     const CodeLocation& location, const BundleInfo& bundles) {
    const auto& directories = parts.directories;
    if (!parts.cms.signs(directories.front().bytes) ||
        !directoriesBound(directories, storedSignedAttributes(*parts.blobs.cms)))
        return false;
    const auto files = sealedFilesOf(directories, code.file, code.slice, location);
    if (!specialSlotsIntact(directories, parts.blobs, files) ||
        !codePagesMatch(strongestDirectory(directories), code.file, code.slice))
        return false;
    // Matching its slot, the CodeResources file is bound to the signature, so what it seals must
    // hold too.
    return !files.codeResources || bundleResourcesIntact(*files.codeResources, location, bundles);
}

}  // namespace morvane
