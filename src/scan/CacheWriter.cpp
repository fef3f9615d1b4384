#include "scan/CacheWriter.hpp"

#include <filesystem>

#include "platform/ThreadPriority.hpp"
#include "platform/ThreadStart.hpp"
#include "platform/WholeFile.hpp"
#include "scan/CacheLocation.hpp"
#include "scan/ScanFile.hpp"

namespace morvane {

CacheWriter::CacheWriter(std::string path, unsigned threads)
    : path_(std::move(path)),
      threads_(threads),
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

void CacheWriter::savePlainFiles(std::shared_ptr<const PlainFileRecord> record) {
    if (!thread_) {
        write(*record);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        waitingPlainFiles_ = std::move(record);
    }
    changed_.notify_all();
}

void CacheWriter::waitUntilWritten() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !waiting() && !writing_; });
}

void CacheWriter::run(const std::stop_token& stop) {
    lowerCurrentThreadPriority();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return waiting() || stop.stop_requested(); });
        if (!waiting()) return;  // stopped with nothing left to write
        std::optional<CacheSnapshot> next = std::move(waiting_);
        waiting_.reset();
        auto plainFiles = std::move(waitingPlainFiles_);
        waitingPlainFiles_.reset();
        writing_ = true;
        lock.unlock();
        if (plainFiles) write(*plainFiles);  // the order in which a scan's end asks for them
        if (next) write(*next);
        next.reset();  // lets go of the hits before the wait can end
        lock.lock();
        writing_ = false;
        changed_.notify_all();
    }
}

namespace {

// The product folder is made again if it went away since the location was computed.
void makeFolderOf(const std::string& path) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
}

}  // namespace

void CacheWriter::write(const PlainFileRecord& record) const {
    const std::string path = plainFileRecordPath(path_);
    makeFolderOf(path);
    (void)writeFileAtomically(path, record.encoded());
}

void CacheWriter::write(const CacheSnapshot& snapshot) const {
    makeFolderOf(path_);
    (void)writeFileAtomically(
        path_, encodeScanFile(ScanFileParts{snapshot.date, snapshot.roots, snapshot.hits,
                                            *snapshot.signatures},
                              threads_));
}

}  // namespace morvane
