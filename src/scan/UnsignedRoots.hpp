#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/BundleGroup.hpp"
#include "model/Category.hpp"
#include "model/SignInfo.hpp"

namespace morvane {

// The roots of the rows that had no signature when they were checked, in the rows' order (by
// category, then as the rows were made), kept up as rows are made so that the next lookup need
// not go through every row for them. Signatures only gain entries, so a root found signed stays
// signed; `version` is that of the oldest signatures a root was checked against.
class UnsignedRoots {
  public:
    // Of no rows.
    explicit UnsignedRoots(std::uint64_t version) : version_(version) {}
    // The roots of `rows` (sorted by category, as RowIndex keeps them) that `signatures` lacks.
    [[nodiscard]] static UnsignedRoots of(const std::vector<BundleGroup>& rows,
                                          const SignatureMap& signatures, std::uint64_t version);

    // A row just made, the last of its category: its root joins the others, unless it has a
    // signature (`isSigned`, as the caller found it in the signatures), as `copy` (a copy of the
    // root made for this, off the thread that makes the row). Without a copy the roots are no
    // longer known in full.
    void rowMade(const BundleGroup& row, std::optional<std::string> copy, bool isSigned);

    // False once a row was made whose root could not join.
    [[nodiscard]] bool complete() const { return complete_; }
    [[nodiscard]] std::uint64_t version() const { return version_; }
    // The roots, in the rows' order.
    [[nodiscard]] std::vector<std::string> take() &&;

  private:
    std::array<std::vector<std::string>, allCategories.size()> byBucket_;  // see RowIndex
    std::uint64_t version_;
    bool complete_ = true;
};

}  // namespace morvane
