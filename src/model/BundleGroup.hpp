#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/Category.hpp"
#include "model/Fix.hpp"
#include "model/RootPath.hpp"
#include "model/RowHits.hpp"

namespace morvane {

// One row of the results: every hit under one bundle root, or one loose file.
struct BundleGroup {
    RootPath root;
    bool isBundle = false;
    Category category = Category::other;
    RowHits hits;  // in scan order, shared with the hit list
    Fix fix = Fix::manual;
    bool hasArm64 = false;

    [[nodiscard]] const RootPath& id() const { return root; }
    // Last non-empty "/"-component of root; root itself when there is none.
    [[nodiscard]] std::string name() const;
    [[nodiscard]] std::size_t legacyCount() const { return hits.size(); }
    // Distinct CPU names of all hits, sorted, joined with ", ".
    [[nodiscard]] std::string cpuSummary() const;
    [[nodiscard]] bool hasPowerPC() const;
    // Smallest creation time above 0 among the hits; 0 when none has one.
    [[nodiscard]] double created() const;
    [[nodiscard]] std::string_view categoryLabel() const { return rawValue(category); }
    [[nodiscard]] int fixRank() const { return morvane::fixRank(fix); }

    bool operator==(const BundleGroup&) const = default;
};

}  // namespace morvane

template <>
struct std::hash<morvane::BundleGroup> {
    std::size_t operator()(const morvane::BundleGroup& group) const noexcept;
};
