#include "model/BundleGroup.hpp"

#include <algorithm>
#include <functional>
#include <set>

#include "model/HashCombine.hpp"
#include "model/Text.hpp"

namespace morvane {

std::string BundleGroup::name() const {
    const auto pieces = pathComponents(root);
    return std::string(pieces.empty() ? root.view() : pieces.back());
}

std::string BundleGroup::cpuSummary() const {
    std::set<std::string> names;
    for (const auto& hit : hits)
        for (const auto arch : hit.archs) names.emplace(arch);
    return joined({names.begin(), names.end()}, ", ");
}

bool BundleGroup::hasPowerPC() const {
    return std::any_of(hits.begin(), hits.end(), [](const BinaryHit& hit) {
        return hit.archs.contains("ppc") || hit.archs.contains("ppc64");
    });
}

double BundleGroup::created() const {
    double smallest = 0;
    for (const auto& hit : hits)
        if (hit.ctime > 0 && (smallest == 0 || hit.ctime < smallest)) smallest = hit.ctime;
    return smallest;
}

}  // namespace morvane

std::size_t std::hash<morvane::BundleGroup>::operator()(
    const morvane::BundleGroup& group) const noexcept {
    std::size_t seed = std::hash<morvane::RootPath>{}(group.root);
    morvane::hashCombine(seed, std::hash<bool>{}(group.isBundle));
    morvane::hashCombine(seed, static_cast<std::size_t>(group.category));
    for (const auto& hit : group.hits)
        morvane::hashCombine(seed, std::hash<morvane::BinaryHit>{}(hit));
    morvane::hashCombine(seed, static_cast<std::size_t>(group.fix));
    morvane::hashCombine(seed, std::hash<bool>{}(group.hasArm64));
    return seed;
}
