#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/HitList.hpp"

namespace morvane {

// One recorded Mach-O file as the inspector lists it.
struct InspectedFile {
    std::string archsText;  // the architectures sorted and joined with ", "
    std::string shownPath;  // relative to the root; the whole path when the root is the file
    bool legacyOnly = false;

    bool operator==(const InspectedFile&) const = default;
};

// Every hit at `root` or below it ("/" after the root, so a sibling whose name merely starts with
// the root's is not one), sorted by path in byte order.
[[nodiscard]] std::vector<InspectedFile> inspectedFiles(const HitList& allHits,
                                                        const std::string& root);

// "N Mach-O binaries inside. M flagged as Intel/PowerPC-only (shown in red). ...", with the
// singular "binary" for one file.
[[nodiscard]] std::string inspectorSummary(std::size_t total, std::size_t legacy);

}  // namespace morvane
