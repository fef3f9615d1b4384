#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/ArchNames.hpp"
#include "model/Category.hpp"
#include "model/Fix.hpp"

namespace morvane {

// True when some name is a legacy CPU and none is "arm64".
[[nodiscard]] bool isLegacyOnly(const ArchNames& archs);
[[nodiscard]] bool containsArm64(const ArchNames& archs);

struct BundleRoot {
    std::string root;
    bool isBundle = false;
    bool operator==(const BundleRoot&) const = default;
};

// True when the last extension of a file name is a bundle's (".app", ".framework", ...), in any
// case.
[[nodiscard]] bool hasBundleExtension(std::string_view name);
// The outermost bundle directory on the path, or the path itself outside any bundle.
[[nodiscard]] BundleRoot bundleRoot(std::string_view path);
// The same root as a part of `path`, where bundleRoot spells it as the path's beginning (always
// outside a bundle, and inside one when the path has no repeated or missing "/"); absent elsewhere.
struct BundleRootView {
    std::string_view root;
    bool isBundle = false;
};
[[nodiscard]] std::optional<BundleRootView> bundleRootWithin(std::string_view path);
[[nodiscard]] Category classifyCategory(std::string_view root);
[[nodiscard]] Fix suggestFix(std::string_view root, bool isApple, bool hasArm64);
// The path component after the first "Cellar" component; absent when there is none.
[[nodiscard]] std::optional<std::string> formulaName(std::string_view path);

}  // namespace morvane
