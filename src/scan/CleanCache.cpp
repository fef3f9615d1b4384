#include "scan/CleanCache.hpp"

#include <algorithm>

#include "model/CleanPath.hpp"

namespace morvane {

void dropUncleanPaths(ScanFile& file) {
    // Nearly every cache is clean throughout: then nothing is moved or copied.
    auto uncleanHit = [](const BinaryHit& hit) { return !isCleanAbsolutePath(hit.path); };
    if (std::any_of(file.hits.begin(), file.hits.end(), uncleanHit))
        std::erase_if(file.hits, uncleanHit);
    std::erase_if(file.roots, [](const std::string& root) { return !isCleanAbsolutePath(root); });
    dropUncleanSignatures(file.signatures);
}

void dropUncleanSignatures(SignatureMap& signatures) {
    std::erase_if(signatures, [](const auto& entry) { return !isCleanAbsolutePath(entry.first); });
}

}  // namespace morvane
