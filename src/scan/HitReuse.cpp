#include "scan/HitReuse.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <string_view>
#include <utility>

#include "scan/ParallelParts.hpp"

namespace morvane {

namespace {

bool hasUnknownCpuName(const BinaryHit& hit) {
    return std::any_of(hit.archs.begin(), hit.archs.end(),
                       [](std::string_view arch) { return arch.starts_with("cpu("); });
}

// Hits hashed as one part: fewer are not worth handing to another thread.
constexpr std::size_t hitsPerPart = 4096;

std::size_t pathHash(std::string_view path) { return std::hash<std::string_view>{}(path); }

// The hash of each hit's path, in the list's order.
std::vector<std::size_t> pathHashes(const HitList& hits, unsigned threads) {
    struct Part {
        const HitBlock* block;
        std::size_t from, to, at;  // the hits of the block, and where their hashes go
    };
    std::vector<Part> parts;
    std::size_t at = 0;
    for (const auto& block : hits.blocks()) {
        for (std::size_t from = 0; from < block->size(); from += hitsPerPart) {
            const std::size_t to = std::min(block->size(), from + hitsPerPart);
            parts.push_back({block.get(), from, to, at});
            at += to - from;
        }
    }
    std::vector<std::size_t> hashes(at);
    runInParallel(parts.size(), threads, [&](std::size_t index) {
        const Part& part = parts[index];
        for (std::size_t i = part.from; i < part.to; ++i)
            hashes[part.at + i - part.from] = pathHash((*part.block)[i].path);
    });
    return hashes;
}

}  // namespace

PreviousHits::PreviousHits(HitList hits, unsigned threads) : hits_(std::move(hits)) {
    if (hits_.empty()) return;
    // Hashing reads every path, most of the work; the table is then filled in the hits' order,
    // so that the first of a repeated path wins.
    const std::vector<std::size_t> hashes = pathHashes(hits_, threads);
    slots_.resize(std::bit_ceil(2 * hits_.size()));
    const std::size_t mask = slots_.size() - 1;
    std::size_t index = 0;
    for (const auto& hit : hits_) {
        const std::size_t hash = hashes[index++];
        std::size_t at = hash & mask;
        while (slots_[at].hit && !(slots_[at].hash == hash && slots_[at].hit->path == hit.path))
            at = (at + 1) & mask;
        if (!slots_[at].hit) slots_[at] = {hash, &hit};  // else the first occurrence stays
    }
}

const BinaryHit* PreviousHits::find(std::string_view path) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    const std::size_t hash = pathHash(path);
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
