#include "scan/HitReuse.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <string_view>
#include <utility>

namespace morvane {

namespace {

bool hasUnknownCpuName(const BinaryHit& hit) {
    return std::any_of(hit.archs.begin(), hit.archs.end(),
                       [](std::string_view arch) { return arch.starts_with("cpu("); });
}

}  // namespace

PreviousHits::PreviousHits(HitList hits) : hits_(std::move(hits)) {
    if (hits_.empty()) return;
    slots_.resize(std::bit_ceil(2 * hits_.size()));
    const std::size_t mask = slots_.size() - 1;
    for (const auto& hit : hits_) {
        const std::size_t hash = std::hash<std::string_view>{}(hit.path);
        std::size_t at = hash & mask;
        while (slots_[at].hit && !(slots_[at].hash == hash && slots_[at].hit->path == hit.path))
            at = (at + 1) & mask;
        if (!slots_[at].hit) slots_[at] = {hash, &hit};  // else the first occurrence stays
    }
}

const BinaryHit* PreviousHits::find(std::string_view path) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    const std::size_t hash = std::hash<std::string_view>{}(path);
    for (std::size_t at = hash & mask; slots_[at].hit; at = (at + 1) & mask)
        if (slots_[at].hash == hash && slots_[at].hit->path == path) return slots_[at].hit;
    return nullptr;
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
