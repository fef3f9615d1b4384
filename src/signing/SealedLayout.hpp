#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/BundleLayout.hpp"
#include "signing/CheckBudget.hpp"

namespace morvane {

// One folder a bundle's signature seals: an application's Contents, a framework's version, or
// a shallow bundle's own folder.
struct SealedFolder {
    std::string folder;  // holds _CodeSignature
    std::string infoPlist;
    std::string executableFolder;
};

struct SealedLayout {
    BundleKind kind = BundleKind::shallow;
    SealedFolder current;
    // A framework's versions other than the current one: each is a signature of its own.
    std::vector<SealedFolder> otherVersions;
};

// The sealed folders of the bundle at `bundle`, read from its own entries without following
// links. Absent when anything lies outside them, which no seal covers: an entry beside a deep
// bundle's Contents; at a framework's root anything but Versions and links resolving into
// Versions/Current; in Versions anything but version folders and Current, a link naming one.
// Absent too when the entries cannot be listed or exceed the budget.
[[nodiscard]] std::optional<SealedLayout> sealedLayout(const std::string& bundle,
                                                       CheckBudget& budget);

}  // namespace morvane
