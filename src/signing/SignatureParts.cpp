#include "signing/SignatureParts.hpp"

namespace morvane {

std::optional<SignatureParts> readSignatureParts(ByteView signature) {
    auto blobs = parseSuperBlob(signature);
    if (!blobs || !blobs->codeDirectory || !blobs->cms) return std::nullopt;
    std::vector<CodeDirectory> directories;
    const auto first = parseCodeDirectory(*blobs->codeDirectory);
    if (!first) return std::nullopt;
    directories.push_back(*first);
    for (const auto blob : blobs->alternateDirectories) {
        const auto alternate = parseCodeDirectory(blob);
        if (!alternate) return std::nullopt;
        directories.push_back(*alternate);
    }
    auto cms = CmsSignature::parse(*blobs->cms);
    if (!cms) return std::nullopt;
    return SignatureParts{std::move(*blobs), std::move(directories), std::move(*cms)};
}

const CodeDirectory& strongestDirectory(const std::vector<CodeDirectory>& directories) {
    const CodeDirectory* strongest = &directories.front();
    for (const auto& directory : directories)
        if (hashStrength(directory.hashType) > hashStrength(strongest->hashType))
            strongest = &directory;
    return *strongest;
}

}  // namespace morvane
