/*
 * Turns blocks of hits into records and hands each block to the writer, driven by the Scanner's
 * allHits notifications, with one last pass in finish().
 */
#include "cli/HitStream.hpp"

#include <utility>

#include "cli/HitRecords.hpp"

namespace morvane::cli {

HitStream::HitStream(Scanner& scanner, bool nullTerminated, PartWriter write)
    : scanner_(scanner), nullTerminated_(nullTerminated), write_(std::move(write)) {
    observer_ = scanner_.addObserver([this](ScannerField field) {
        if (field == ScannerField::allHits) writeNewBlocks();
    });
}

HitStream::~HitStream() { scanner_.removeObserver(observer_); }

bool HitStream::finish() {
    writeNewBlocks();
    return !failed_;
}

void HitStream::writeNewBlocks() {
    const auto& blocks = scanner_.allHits().blocks();
    // The count is kept between calls, so a pass resumes after the last block tried.
    for (; !failed_ && writtenBlocks_ < blocks.size(); ++writtenBlocks_)
        failed_ = !write_(hitRecords(*blocks[writtenBlocks_], nullTerminated_));
}

}  // namespace morvane::cli
