#include "scan/Grouping.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "model/Classification.hpp"

namespace morvane {

namespace {

bool appleSigned(const SignatureMap& signatures, const std::string& root) {
    const auto it = signatures.find(root);
    return it != signatures.end() && it->second.isApple;
}

}  // namespace

std::vector<BundleGroup> groupHits(const std::vector<BinaryHit>& allHits, bool intelOnly,
                                   const SignatureMap& signatures) {
    std::unordered_set<std::string> arm64Roots;
    std::vector<BundleGroup> rows;
    std::unordered_map<std::string, std::size_t> rowOfRoot;
    for (const auto& hit : allHits) {
        const bool arm64 = containsArm64(hit.archs);
        const bool shown = !intelOnly || isLegacyOnly(hit.archs);
        if (!arm64 && !shown) continue;
        auto [root, isBundle] = bundleRoot(hit.path);
        if (arm64) arm64Roots.insert(root);
        if (!shown) continue;
        const auto [it, isNew] = rowOfRoot.try_emplace(root, rows.size());
        if (isNew) {
            rows.emplace_back();
            rows.back().root = std::move(root);
        }
        BundleGroup& row = rows[it->second];
        row.isBundle = isBundle;
        row.hits.push_back(hit);
    }
    for (auto& row : rows) {
        row.category = classifyCategory(row.root);
        row.hasArm64 = arm64Roots.contains(row.root);
        row.fix = suggestFix(row.root, appleSigned(signatures, row.root), row.hasArm64);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const BundleGroup& a, const BundleGroup& b) {
        return categoryLess(a.category, b.category);
    });
    return rows;
}

}  // namespace morvane
