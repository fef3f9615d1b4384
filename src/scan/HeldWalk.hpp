#pragma once

#include <stop_token>

#include "scan/Walk.hpp"

namespace morvane {

// For pictures and tests of a scan under way: passes everything on to `sink`, and after the first
// progress report holds the walk there until it is asked to stop.
class HeldWalkSink final : public WalkSink {
  public:
    HeldWalkSink(WalkSink& sink, std::stop_token stop);

    void progress(const std::string& path, std::int64_t examined, std::int64_t found) override;
    void batch(std::vector<BinaryHit> newHits, std::int64_t examined) override;
    void plainFiles(std::shared_ptr<const PlainFileRecord> record, bool complete) override;
    void finish() override;

  private:
    WalkSink& sink_;
    std::stop_token stop_;
};

}  // namespace morvane
