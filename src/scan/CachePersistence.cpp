#include "scan/CachePersistence.hpp"

#include <filesystem>
#include <utility>

#include "platform/WholeFile.hpp"
#include "scan/CacheLocation.hpp"

namespace morvane {

namespace {

std::uintmax_t fileSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

}  // namespace

CachePersistence::CachePersistence(Settings settings) : settings_(std::move(settings)) {
    if (settings_.file)
        writer_ = std::make_unique<CacheWriter>(*settings_.file, settings_.codingThreads);
}

void CachePersistence::load(MainQueue& mainQueue, BackgroundLane& lane, Loaded loaded) {
    if (!settings_.file) return;
    loadPlainFiles();
    if (settings_.seedsFirstScan) {
        seedPending_ = true;
        return;
    }
    const std::string path = *settings_.file;
    if (fileSize(path) < settings_.backgroundLoadBytes) {
        loaded(readCacheFile(path));
        return;
    }
    loading_ = true;
    lane.run(
        [path, queue = &mainQueue, loaded = std::move(loaded), alive = std::weak_ptr<int>(alive_)] {
            queue->post([alive, loaded, file = readCacheFile(path)]() mutable {
                if (!alive.expired()) loaded(std::move(file));
            });
        });
}

bool CachePersistence::endLoading() {
    loading_ = false;
    return std::exchange(saveAfterLoad_, false);
}

std::optional<std::string> CachePersistence::takeSeed() {
    if (!std::exchange(seedPending_, false)) return std::nullopt;
    loading_ = true;  // saves wait for the cache's signatures
    return settings_.file;
}

void CachePersistence::expect(CacheSnapshot likely) const {
    if (writer_) writer_->expect(std::move(likely));
}

void CachePersistence::waitUntilSaved() const {
    if (writer_) writer_->waitUntilWritten();
}

// A record that is missing or not intact is no record: the next scan reads every file.
void CachePersistence::loadPlainFiles() {
    const auto bytes = readWholeFile(plainFileRecordPath(*settings_.file));
    if (!bytes) return;
    if (auto record = PlainFileRecord::decoded(*bytes))
        plainFiles_ = std::make_shared<const PlainFileRecord>(std::move(*record));
}

// A stopped walk has seen part of the files only, so the record keeps what the previous one
// knew of the others; fingerprints of files that changed since match nothing and do no harm.
// The walk hands back the record it was given when it found exactly its files: nothing to write.
void CachePersistence::updatePlainFiles(std::shared_ptr<const PlainFileRecord> found,
                                        bool complete) {
    if (found == plainFiles_) return;
    plainFiles_ = complete || !plainFiles_
                      ? std::move(found)
                      : std::make_shared<const PlainFileRecord>(plainFiles_->unitedWith(*found));
    if (writer_ && plainFiles_) writer_->savePlainFiles(plainFiles_);
}

}  // namespace morvane
