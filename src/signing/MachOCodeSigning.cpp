#include "signing/MachOCodeSigning.hpp"

#include <openssl/objects.h>

#include "platform/FolderAccess.hpp"
#include "signing/BundleExecutable.hpp"
#include "signing/CertificateChain.hpp"
#include "signing/CmsSignature.hpp"
#include "signing/CodeDirectory.hpp"
#include "signing/CodeValidity.hpp"
#include "signing/SliceSignature.hpp"
#include "signing/SuperBlob.hpp"

namespace morvane {

namespace {

// The strongest of the CodeDirectories that can be read, as the code is judged by it.
std::optional<CodeDirectory> judgedDirectory(const SuperBlob& parts) {
    std::vector<CodeDirectory> directories;
    if (parts.codeDirectory)
        if (const auto directory = parseCodeDirectory(*parts.codeDirectory))
            directories.push_back(*directory);
    for (const auto blob : parts.alternateDirectories)
        if (const auto directory = parseCodeDirectory(blob)) directories.push_back(*directory);
    if (directories.empty()) return std::nullopt;
    return strongestDirectory(directories);
}

// The names of a slice's signature, read without validating it.
void readNames(const SliceSignature& signature, CodeSignature& names) {
    const auto parts = parseSuperBlob(signature.blob);
    if (!parts) return;
    if (const auto directory = judgedDirectory(*parts))
        names.teamIdentifier = directory->teamIdentifier;
    if (parts->cms)
        if (const auto cms = CmsSignature::parse(*parts->cms))
            if (const X509* leaf = cms->signerCertificate())
                names.leafCommonName = subjectEntry(leaf, NID_commonName);
}

// What the code at `path` is, with the file open when it is a regular file: one open and stat
// for both and for the reads. What cannot be opened for reading, such as a folder without read
// permission, is only looked at, as its bundle may still be read.
struct OpenedCode {
    DeepPathKind kind = DeepPathKind::missing;
    std::optional<FileReader> file;
};

OpenedCode openCode(const std::string& path) {
    auto opened = FileReader::openFollowingLinks(path);
    switch (opened.kind) {
        case PathKind::file:
            return {DeepPathKind::regularFile, std::move(opened.file)};
        case PathKind::folder:
            return {DeepPathKind::folder, std::nullopt};
        case PathKind::missing:
            return {DeepPathKind::missing, std::nullopt};
        case PathKind::other:
            return {DeepPathKind::other, std::nullopt};
        case PathKind::link:
        case PathKind::unreadable:
            break;
    }
    return {deepPathKind(path), std::nullopt};
}

// The file whose signature speaks for the code, when it is not open already: the path itself,
// or a bundle's main executable. Absent for a bundle without a findable executable, which has no
// signature.
std::optional<std::string> signedFile(const std::string& path, DeepPathKind kind,
                                      const BundleInfo& bundles) {
    if (kind != DeepPathKind::folder) return path;
    return bundleExecutable(path, bundles);
}

}  // namespace

MachOCodeSigning::MachOCodeSigning(const BundleInfo& bundles, TrustedAnchors anchors)
    : bundles_(bundles), anchors_(std::move(anchors)) {}

CodeSignature MachOCodeSigning::signatureOf(const std::string& path, AppleAnchorCheck check) const {
    // A path the walk recorded may be longer than PATH_MAX.
    auto code = openCode(path);
    if (code.kind == DeepPathKind::missing) return {};
    const auto file = signedFile(path, code.kind, bundles_);
    if (!file) return {};
    CodeSignature signature;
    if (check == AppleAnchorCheck::check)
        signature.appleAnchored = CodeValidity(bundles_, anchors_).valid(path);
    const auto slice =
        code.file ? readSliceSignature(std::move(*code.file)) : readSliceSignature(*file);
    if (slice) readNames(*slice, signature);
    return signature;
}

}  // namespace morvane
