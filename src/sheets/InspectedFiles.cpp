#include "sheets/InspectedFiles.hpp"

#include <algorithm>

#include "model/Classification.hpp"

namespace morvane {

std::vector<InspectedFile> inspectedFiles(const HitList& allHits, const std::string& root) {
    const std::string below = root + "/";
    std::vector<const BinaryHit*> inside;
    for (const auto& hit : allHits)
        if (hit.path == root || hit.path.starts_with(below)) inside.push_back(&hit);
    std::sort(inside.begin(), inside.end(),
              [](const BinaryHit* a, const BinaryHit* b) { return a->path < b->path; });

    std::vector<InspectedFile> files;
    files.reserve(inside.size());
    for (const BinaryHit* hit : inside) {
        const bool nested = hit->path.starts_with(below);
        files.push_back({hit->archsText(), nested ? hit->path.substr(below.size()) : hit->path,
                         isLegacyOnly(hit->archs)});
    }
    return files;
}

std::string inspectorSummary(std::size_t total, std::size_t legacy) {
    return std::to_string(total) + " Mach-O binar" + (total == 1 ? "y" : "ies") + " inside. " +
           std::to_string(legacy) +
           " flagged as Intel/PowerPC-only (shown in red). The rest are universal or arm64, which "
           "is why the app still runs.";
}

}  // namespace morvane
