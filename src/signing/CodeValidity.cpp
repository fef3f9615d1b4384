#include "signing/CodeValidity.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "macho/ArchReader.hpp"
#include "macho/MachOFormat.hpp"
#include "signing/BundleExecutable.hpp"
#include "signing/CertificateChain.hpp"
#include "signing/CodeSignatureCommand.hpp"
#include "signing/Digest.hpp"
#include "signing/MainExecutable.hpp"
#include "signing/ResourceSealCheck.hpp"
#include "signing/SpecialSlots.hpp"

namespace morvane {

namespace {

namespace fs = std::filesystem;

// Far beyond any real CodeResources file; keeps a hostile one from being read whole.
constexpr std::uint64_t maxCodeResourcesSize = 64u << 20;
constexpr std::string_view signatureFolder = "_CodeSignature";
constexpr std::string_view codeResourcesName = "CodeResources";

using Bytes = std::optional<std::vector<std::byte>>;

std::optional<ByteView> viewOf(const Bytes& bytes) {
    if (!bytes) return std::nullopt;
    return ByteView(*bytes);
}

Bytes codeResourcesIn(const std::string& folder) {
    return readSmallFile(
        folder + "/" + std::string(signatureFolder) + "/" + std::string(codeResourcesName),
        maxCodeResourcesSize);
}

std::optional<std::vector<std::byte>> signatureOf(const FileReader& file, FileRange slice) {
    const auto range = findCodeSignature(file, slice);
    return range ? file.read(range->offset, range->size) : std::nullopt;
}

// The CodeDirectory of `blobs` whose hash starts with `cdhash`, as a seal names nested code.
std::optional<CodeDirectory> namedDirectory(const SuperBlob& blobs, ByteView cdhash) {
    if (!blobs.codeDirectory) return std::nullopt;
    std::vector<ByteView> candidates{*blobs.codeDirectory};
    candidates.insert(candidates.end(), blobs.alternateDirectories.begin(),
                      blobs.alternateDirectories.end());
    for (const auto blob : candidates)
        if (const auto directory = parseCodeDirectory(blob))
            if (digestStartsWith(directory->hashType, directory->bytes, cdhash)) return directory;
    return std::nullopt;
}

// The chain is judged before the integrity: it costs little, while the integrity hashes the code.
bool anchored(const SignatureParts& parts, const TrustedAnchors& anchors) {
    X509* signer = parts.cms.signerCertificate();
    return signer && chainsToAppleAnchor(issuerChain(signer, parts.cms.certificates()), anchors);
}

fs::file_type typeOf(const std::string& path) {
    std::error_code error;
    const auto type = fs::symlink_status(path, error).type();
    return error ? fs::file_type::none : type;
}

}  // namespace

bool CodeValidity::valid(const std::string& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) return bundleValid(path, 0, std::nullopt);
    return executableValid(path, {}, std::nullopt).valid;
}

CodeValidity::ExecutableCheck CodeValidity::executableValid(const std::string& path,
                                                            const ExecutableSeal& seal,
                                                            std::optional<ByteView> cdhash) {
    auto file = FileReader::open(path);
    if (file) file->keepFront(macho::headerReadLimit);  // the headers, read with one call
    const auto slices = file ? allSlices(*file) : std::vector<FileRange>{};
    if (slices.empty()) return {};
    ExecutableCheck check{true, false};
    bool named = !cdhash;
    for (const auto slice : slices) {
        const auto blob = signatureOf(*file, slice);
        const auto blobs = blob ? parseSuperBlob(*blob) : std::nullopt;
        if (!blobs) return {};
        const auto bound = cdhash ? namedDirectory(*blobs, *cdhash) : std::nullopt;
        const auto verdict = bound ? boundSliceValid(*bound, *blobs, *file, slice, seal)
                                   : sliceValid(*blob, *file, slice, seal);
        if (!verdict) return {};
        check.sealsResources = check.sealsResources || *verdict;
        named = named || bound.has_value();
    }
    check.valid = named;
    return check;
}

std::optional<std::vector<std::byte>> CodeValidity::infoPlistSection(const FileReader& file,
                                                                     FileRange slice,
                                                                     const ExecutableSeal& seal,
                                                                     bool sealed) {
    if (seal.bundle || !sealed) return std::nullopt;
    return embeddedInfoPlist(file, slice);
}

std::optional<bool> CodeValidity::sliceValid(ByteView blob, const FileReader& file, FileRange slice,
                                             const ExecutableSeal& seal) {
    const auto parts = readSignatureParts(blob);
    if (!parts || !anchored(*parts, anchors_)) return std::nullopt;
    if (seal.mustSeal &&
        (!allSeal(*parts, slotInfoPlist) || !allSeal(*parts, slotResourceDirectory)))
        return std::nullopt;
    const auto section = infoPlistSection(file, slice, seal, anySeals(*parts, slotInfoPlist));
    const SealedFiles files = seal.bundle ? seal.files : SealedFiles{viewOf(section), std::nullopt};
    if (!signatureIntact(*parts, file, slice, files)) return std::nullopt;
    return anySeals(*parts, slotResourceDirectory);
}

std::optional<bool> CodeValidity::boundSliceValid(const CodeDirectory& directory,
                                                  const SuperBlob& blobs, const FileReader& file,
                                                  FileRange slice, const ExecutableSeal& seal) {
    if (seal.mustSeal &&
        (!sealsSlot(directory, slotInfoPlist) || !sealsSlot(directory, slotResourceDirectory)))
        return std::nullopt;
    const auto section = infoPlistSection(file, slice, seal, sealsSlot(directory, slotInfoPlist));
    const SealedFiles files = seal.bundle ? seal.files : SealedFiles{viewOf(section), std::nullopt};
    if (!directoryIntact(directory, blobs, file, slice, files)) return std::nullopt;
    return sealsSlot(directory, slotResourceDirectory);
}

bool CodeValidity::bundleValid(const std::string& path, int depth, std::optional<ByteView> cdhash) {
    const auto layout = sealedLayout(path, budget_);
    if (!layout) return false;
    if (layout->kind == BundleKind::shallow)
        return shallowValid(path, layout->current, depth, cdhash);
    return versionValid(layout->current, depth, cdhash) &&
           std::ranges::all_of(layout->otherVersions, [&](const SealedFolder& version) {
               return versionValid(version, depth, std::nullopt) || !holdsMachO(version.folder);
           });
}

bool CodeValidity::versionValid(const SealedFolder& version, int depth,
                                std::optional<ByteView> cdhash) {
    const auto main = mainExecutable(version);
    const auto codeResources = codeResourcesIn(version.folder);
    if (!main || !codeResources) return false;
    const ExecutableSeal seal{{ByteView(main->infoPlist), ByteView(*codeResources)}, true, true};
    return executableValid(main->path, seal, cdhash).valid &&
           resourcesValid(*codeResources, version.folder, main->path, depth);
}

bool CodeValidity::shallowValid(const std::string& bundle, const SealedFolder& folder, int depth,
                                std::optional<ByteView> cdhash) {
    const auto executable = bundleExecutable(bundle, bundles_);
    if (!executable) return false;
    const auto infoPlist = readSmallFile(folder.infoPlist, maxInfoPlistSize);
    const auto codeResources = codeResourcesIn(folder.folder);
    const ExecutableSeal seal{{viewOf(infoPlist), viewOf(codeResources)}, true, false};
    const auto check = executableValid(*executable, seal, cdhash);
    // Matching its slot, the CodeResources file is bound to the signature, so what it seals must
    // hold too.
    return check.valid && (!check.sealsResources ||
                           resourcesValid(*codeResources, folder.folder, *executable, depth));
}

bool CodeValidity::resourcesValid(ByteView codeResources, const std::string& folder,
                                  const std::string& executable, int depth) {
    const auto seal = parseResourceSeal(codeResources);
    if (!seal) return false;
    const auto relative = fs::path(executable).lexically_relative(folder).generic_string();
    const std::set<std::string> excluded{relative, std::string(signatureFolder),
                                         std::string(codeResourcesName)};
    return resourcesIntact(
        *seal, folder, excluded,
        [&](const std::string& path, ByteView cdhash) {
            return nestedValid(path, cdhash, depth + 1);
        },
        budget_);
}

bool CodeValidity::nestedValid(const std::string& path, ByteView cdhash, int depth) {
    if (depth > maxNestingDepth || !budget_.spendNestedCode()) return false;
    switch (typeOf(path)) {
        case fs::file_type::directory:
            return bundleValid(path, depth, cdhash);
        case fs::file_type::regular:
            return executableValid(path, {}, cdhash).valid;
        default:
            break;
    }
    return false;
}

// Code in a folder no valid seal covers; past the budget the folder counts as holding some.
bool CodeValidity::holdsMachO(const std::string& folder) {
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        if (!budget_.spendEntry()) return true;
        if (walk->symlink_status(error).type() == fs::file_type::regular &&
            readArchs(walk->path().string()))
            return true;
    }
    return static_cast<bool>(error);
}

}  // namespace morvane
