#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/HitList.hpp"
#include "scan/FileAttributes.hpp"

namespace morvane {

// The previous scan's hits by path, the first of a repeated path winning. Indexes the blocks it
// shares instead of copying their hits, so building it costs one table entry per hit.
class PreviousHits {
  public:
    PreviousHits() = default;
    explicit PreviousHits(HitList hits);

    // The hit recorded at `path`, or null.
    [[nodiscard]] const BinaryHit* find(std::string_view path) const;
    [[nodiscard]] bool empty() const { return byPath_.empty(); }

  private:
    HitList hits_;
    std::unordered_map<std::string_view, const BinaryHit*> byPath_;  // views into hits_
};

// The hit for a file from the previous scan's entry, without opening the file: only when size and
// modification time are exactly unchanged and no name came from an unknown CPU type (those are
// always re-read). A new creation time of 0 or less keeps the cached one.
[[nodiscard]] std::optional<BinaryHit> reusedHit(const std::string& path,
                                                 const FileAttributes& attributes,
                                                 const BinaryHit* cached);

}  // namespace morvane
