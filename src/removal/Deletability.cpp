#include "removal/Deletability.hpp"

#include <algorithm>

namespace morvane {

bool isProtectedPath(std::string_view path) {
    return std::any_of(protectedPrefixes.begin(), protectedPrefixes.end(),
                       [path](std::string_view prefix) { return path.starts_with(prefix); });
}

bool isDeletable(const BundleGroup& group, const SignatureMap& signatures) {
    if (isProtectedPath(group.root)) return false;
    if (isAppleSigned(signatures, group.root)) return false;
    return group.fix != Fix::keep;
}

std::vector<BundleGroup> deletableSelection(const std::vector<BundleGroup>& groups,
                                            const std::set<std::string>& selection,
                                            const SignatureMap& signatures) {
    std::vector<BundleGroup> result;
    std::string key;
    for (const auto& group : groups) {
        if (containsRoot(selection, group.root, key) && isDeletable(group, signatures))
            result.push_back(group);
    }
    return result;
}

}  // namespace morvane
