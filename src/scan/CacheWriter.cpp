#include "scan/CacheWriter.hpp"

#include <filesystem>

#include "platform/ThreadPriority.hpp"
#include "platform/ThreadStart.hpp"
#include "platform/WholeFile.hpp"
#include "scan/ScanFile.hpp"

namespace morvane {

CacheWriter::CacheWriter(std::string path)
    : path_(std::move(path)),
      thread_(startSystemThread([this](std::stop_token stop) { run(stop); })) {}

CacheWriter::~CacheWriter() {
    if (!thread_) return;
    {
        std::lock_guard lock(mutex_);
        thread_->request_stop();
    }
    changed_.notify_all();
    thread_->join();  // the thread writes what waits before it ends
}

void CacheWriter::save(CacheSnapshot snapshot) {
    if (!thread_) {
        write(snapshot);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        waiting_ = std::move(snapshot);
    }
    changed_.notify_all();
}

void CacheWriter::waitUntilWritten() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !waiting_ && !writing_; });
}

bool CacheWriter::idle() {
    std::lock_guard lock(mutex_);
    return !waiting_ && !writing_;
}

void CacheWriter::run(const std::stop_token& stop) {
    lowerCurrentThreadPriority();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return waiting_ || stop.stop_requested(); });
        if (!waiting_) return;  // stopped with nothing left to write
        std::optional<CacheSnapshot> next = std::move(waiting_);
        waiting_.reset();
        writing_ = true;
        lock.unlock();
        write(*next);
        next.reset();  // lets go of the hits before `idle` can say so
        lock.lock();
        writing_ = false;
        changed_.notify_all();
    }
}

void CacheWriter::write(const CacheSnapshot& snapshot) const {
    // The product folder is made again if it went away since the location was computed.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
    (void)writeFileAtomically(
        path_, encodeScanFile(ScanFileParts{snapshot.date, snapshot.roots, *snapshot.hits,
                                            snapshot.signatures}));
}

}  // namespace morvane
