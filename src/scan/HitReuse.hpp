#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/HitList.hpp"
#include "scan/FileAttributes.hpp"

namespace morvane {

// The previous scan's hits by path, the first of a repeated path winning. Indexes the blocks it
// shares instead of copying their hits, in one flat table (open addressing, at most half full)
// that is built without an allocation per hit. The paths are hashed on up to `threads` threads
// (0: one per core); the table does not depend on their number.
class PreviousHits {
  public:
    PreviousHits() = default;
    explicit PreviousHits(HitList hits, unsigned threads = 1);

    // The hit recorded at `path`, or null.
    [[nodiscard]] const BinaryHit* find(std::string_view path) const;
    [[nodiscard]] bool empty() const { return slots_.empty(); }

  private:
    struct Slot {
        std::size_t hash = 0;
        const BinaryHit* hit = nullptr;  // into hits_; null: a free slot
    };

    HitList hits_;
    std::vector<Slot> slots_;  // a power of two of them, or none
};

// The hit for a file from the previous scan's entry, without opening the file: only when size and
// modification time are exactly unchanged and no name came from an unknown CPU type (those are
// always re-read). A new creation time of 0 or less keeps the cached one.
[[nodiscard]] std::optional<BinaryHit> reusedHit(const std::string& path,
                                                 const FileAttributes& attributes,
                                                 const BinaryHit* cached);

}  // namespace morvane
