#pragma once

#include <functional>
#include <string>
#include <vector>

#include "scan/Walk.hpp"

namespace morvane::test {

// Keeps every publication of a walk, in order.
class RecordingSink final : public WalkSink {
  public:
    struct Event {
        enum Kind { progress, batch, finish } kind;
        std::string path;           // progress
        std::int64_t examined = 0;  // progress, batch
        std::size_t hitCount = 0;   // batch: hits so far, including this batch
        std::int64_t found = 0;     // progress: hits found so far, published or not
    };

    void progress(const std::string& path, std::int64_t examined, std::int64_t found) override {
        events.push_back({Event::progress, path, examined, hits.size(), found});
        if (onProgress) onProgress(examined);
    }
    void batch(std::vector<BinaryHit> newHits, std::int64_t examined) override {
        hits.insert(hits.end(), newHits.begin(), newHits.end());
        events.push_back({Event::batch, {}, examined, hits.size()});
    }
    void plainFiles(std::shared_ptr<const PlainFileRecord> record, bool complete) override {
        plainRecord = record;
        plain = *record;
        plainComplete = complete;
    }
    void finish() override { events.push_back({Event::finish, {}, 0, hits.size()}); }

    std::vector<Event> events;
    std::vector<BinaryHit> hits;
    PlainFileRecord plain;
    std::shared_ptr<const PlainFileRecord> plainRecord;
    bool plainComplete = false;
    std::function<void(std::int64_t)> onProgress;
};

}  // namespace morvane::test
