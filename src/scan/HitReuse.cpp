#include "scan/HitReuse.hpp"

#include <algorithm>
#include <utility>

namespace morvane {

namespace {

bool hasUnknownCpuName(const BinaryHit& hit) {
    return std::any_of(hit.archs.begin(), hit.archs.end(),
                       [](const std::string& arch) { return arch.starts_with("cpu("); });
}

}  // namespace

PreviousHits::PreviousHits(HitList hits) : hits_(std::move(hits)) {
    byPath_.reserve(hits_.size());
    for (const auto& hit : hits_) byPath_.try_emplace(hit.path, &hit);
}

const BinaryHit* PreviousHits::find(std::string_view path) const {
    if (byPath_.empty()) return nullptr;
    const auto entry = byPath_.find(path);
    return entry == byPath_.end() ? nullptr : entry->second;
}

std::optional<BinaryHit> reusedHit(const std::string& path, const FileAttributes& attributes,
                                   const BinaryHit* cached) {
    if (!cached || cached->size != attributes.size || cached->mtime != attributes.mtime ||
        hasUnknownCpuName(*cached))
        return std::nullopt;
    return BinaryHit{path, cached->archs, attributes.size, attributes.mtime,
                     attributes.ctime > 0 ? attributes.ctime : cached->ctime};
}

}  // namespace morvane
