#pragma once

#include <cstddef>

#include "platform/WholeFile.hpp"
#include "scan/Scanner.hpp"

namespace morvane::cli {

// Writes the records of a running scan's hits (see hitRecords) while the scan runs: each block
// of hits the Scanner publishes goes to the writer in one write as soon as it is in the hit list,
// so a reader has the hits in discovery order without waiting for the end. The Scanner must only
// add blocks to its hit list while the stream follows it, as a scan does.
class HitStream {
  public:
    HitStream(Scanner& scanner, bool nullTerminated, PartWriter write);
    ~HitStream();
    HitStream(const HitStream&) = delete;
    HitStream& operator=(const HitStream&) = delete;

    // Writes what has not been written yet; false when any write failed (none is tried after a
    // failure).
    [[nodiscard]] bool finish();

  private:
    void writeNewBlocks();

    Scanner& scanner_;
    bool nullTerminated_;
    PartWriter write_;
    int observer_;
    std::size_t writtenBlocks_ = 0;
    bool failed_ = false;
};

}  // namespace morvane::cli
