#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/MainQueue.hpp"
#include "scan/BackgroundLane.hpp"
#include "scan/CacheWriter.hpp"
#include "scan/PlainFileRecord.hpp"
#include "scan/ScanFile.hpp"

namespace morvane {

// The cache file and the record of plain files beside it: read once at creation, written by a
// background writer that keeps only the newest state asked for. Lives on the main thread. A save
// asked while the cache is still being read or seeded waits for it: until then the file holds the
// newer state.
class CachePersistence {
  public:
    struct Settings {
        std::optional<std::string> file{};    // none: the cache is neither read nor written
        unsigned codingThreads = 1;           // that may encode or decode one cache file
        std::size_t backgroundLoadBytes = 0;  // a smaller file is read at once
        bool seedsFirstScan = false;          // see ScannerSettings::cacheSeedsFirstScan
    };
    using Loaded = std::function<void(std::optional<ScanFile> file)>;

    explicit CachePersistence(Settings settings);
    CachePersistence(const CachePersistence&) = delete;
    CachePersistence& operator=(const CachePersistence&) = delete;

    [[nodiscard]] bool enabled() const { return writer_ != nullptr; }
    // Reads the record of plain files, then the cache: `loaded` runs at once for a small file,
    // from the main queue for a large one (decoded on the lane), not at all without a cache or
    // when the cache seeds the first scan.
    void load(MainQueue& mainQueue, BackgroundLane& lane, Loaded loaded);
    // True from the start of a load or a seed until `endLoading`.
    [[nodiscard]] bool loading() const { return loading_; }
    // Ends the load; true when a save was asked meanwhile.
    [[nodiscard]] bool endLoading();
    // The cache file, once, when the first scan is still to decode it; the load then lasts until
    // the scan has handed over its signatures.
    [[nodiscard]] std::optional<std::string> takeSeed();

    // Hands `snapshot()` to the writer, or keeps the request until the load has ended.
    template <typename MakeSnapshot>
    void save(MakeSnapshot snapshot) const {
        if (!writer_) return;
        if (loading_) {
            saveAfterLoad_ = true;
            return;
        }
        writer_->save(snapshot());
    }
    // See CacheWriter::expect.
    void expect(CacheSnapshot likely) const;
    // Blocks until every save asked so far is on disk.
    void waitUntilSaved() const;

    // Files the last scan found not to be Mach-O; shared with the walk that reads it.
    [[nodiscard]] const std::shared_ptr<const PlainFileRecord>& plainFiles() const {
        return plainFiles_;
    }
    // The record a walk handed back, kept and saved.
    void updatePlainFiles(std::shared_ptr<const PlainFileRecord> found, bool complete);

    // For whoever writes the last save when the Scanner goes.
    [[nodiscard]] std::unique_ptr<CacheWriter> releaseWriter() { return std::move(writer_); }

  private:
    void loadPlainFiles();

    Settings settings_;
    std::unique_ptr<CacheWriter> writer_;  // none without a cache file
    std::shared_ptr<const PlainFileRecord> plainFiles_;
    bool loading_ = false;
    bool seedPending_ = false;  // the first scan is still to decode the cache
    mutable bool saveAfterLoad_ = false;
    // Posted work checks this before touching a cache that may have gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace morvane
