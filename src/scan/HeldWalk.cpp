/*
 * Forwards each call to another sink, but blocks the walking thread inside its progress report
 * until a stop is requested.
 */
#include "scan/HeldWalk.hpp"

#include <condition_variable>
#include <mutex>

namespace morvane {

HeldWalkSink::HeldWalkSink(WalkSink& sink, std::stop_token stop)
    : sink_(sink), stop_(std::move(stop)) {}

void HeldWalkSink::progress(const std::string& path, std::int64_t examined, std::int64_t found) {
    sink_.progress(path, examined, found);
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    // The predicate never turns true, so only a stop request ends the wait; one made earlier ends
    // it at once.
    stopped.wait(lock, stop_, [] { return false; });
}

void HeldWalkSink::batch(std::vector<BinaryHit> newHits, std::int64_t examined) {
    sink_.batch(std::move(newHits), examined);
}

void HeldWalkSink::plainFiles(std::shared_ptr<const PlainFileRecord> record, bool complete) {
    sink_.plainFiles(std::move(record), complete);
}

void HeldWalkSink::finish() { sink_.finish(); }

}  // namespace morvane
