#include "model/BundleGroup.hpp"

#include <algorithm>
#include <functional>
#include <set>

#include "model/HashCombine.hpp"
#include "model/Text.hpp"

namespace morvane {

std::string BundleGroup::name() const {
    const auto pieces = pathComponents(root);
    return pieces.empty() ? root : std::string(pieces.back());
}

std::string BundleGroup::cpuSummary() const {
    std::set<std::string> names;
    for (const auto& hit : hits) names.insert(hit.archs.begin(), hit.archs.end());
    return joined({names.begin(), names.end()}, ", ");
}

bool BundleGroup::hasPowerPC() const {
    return std::any_of(hits.begin(), hits.end(), [](const BinaryHit& hit) {
        return std::any_of(hit.archs.begin(), hit.archs.end(),
                           [](const std::string& arch) { return arch == "ppc" || arch == "ppc64"; });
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
    std::size_t seed = std::hash<std::string>{}(group.root);
    morvane::hashCombine(seed, std::hash<bool>{}(group.isBundle));
    morvane::hashCombine(seed, static_cast<std::size_t>(group.category));
    for (const auto& hit : group.hits) morvane::hashCombine(seed, std::hash<morvane::BinaryHit>{}(hit));
    morvane::hashCombine(seed, static_cast<std::size_t>(group.fix));
    morvane::hashCombine(seed, std::hash<bool>{}(group.hasArm64));
    return seed;
}
