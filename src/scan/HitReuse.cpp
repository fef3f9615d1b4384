#include "scan/HitReuse.hpp"

#include <algorithm>

namespace morvane {

namespace {

bool hasUnknownCpuName(const BinaryHit& hit) {
    return std::any_of(hit.archs.begin(), hit.archs.end(),
                       [](const std::string& arch) { return arch.starts_with("cpu("); });
}

}  // namespace

std::optional<BinaryHit> reusedHit(const std::string& path, const FileAttributes& attributes,
                                   const BinaryHit* cached) {
    if (!cached || cached->size != attributes.size || cached->mtime != attributes.mtime ||
        hasUnknownCpuName(*cached))
        return std::nullopt;
    return BinaryHit{path, cached->archs, attributes.size, attributes.mtime,
                     attributes.ctime > 0 ? attributes.ctime : cached->ctime};
}

}  // namespace morvane
