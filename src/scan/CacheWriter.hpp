#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/HitList.hpp"
#include "model/SignInfo.hpp"
#include "platform/WholeFile.hpp"
#include "scan/CacheFileText.hpp"
#include "scan/PlainFileRecord.hpp"

namespace morvane {

// The state a save writes, taken on the main thread in one piece: the hits' blocks and the
// signatures are shared, not copied.
struct CacheSnapshot {
    double date = 0;
    std::vector<std::string> roots;
    HitList hits;
    std::shared_ptr<const SignatureMap> signatures;
    // A cache file's text that decodes to exactly this state (but for the date), when known.
    std::optional<CacheFileText> text{};
};

// Writes the scan cache, and the record of plain files beside it, on a thread of its own, one save
// after the other. A save asked while an earlier one of the same file waits replaces it, so each
// file always ends with the newest state asked for and a later save never loses to an earlier one.
// Failures are silent, like every cache failure. When the system cannot create the thread, each
// save is written at once by the thread that asks it.
class CacheWriter {
  public:
    // `threads`: how many threads may encode one save (0: one per core).
    explicit CacheWriter(std::string path, unsigned threads = 1);
    // Writes the save still waiting, if any, before it returns: quitting never loses the newest
    // state.
    ~CacheWriter();
    CacheWriter(const CacheWriter&) = delete;
    CacheWriter& operator=(const CacheWriter&) = delete;

    // Hands the state over for writing and returns at once.
    void save(CacheSnapshot snapshot);
    // Writes, in the background, the file a save of this state with another date would write
    // (all but the date, flushed to disk), so that such a save, when it comes, only puts its date
    // in and renames the file. The file is the state's text when it comes with one, else its
    // encoding; the room for the date fits any date, the blanks after a shorter one included.
    // Any other save writes as usual and drops the prepared file. For a scan that will most
    // likely find what the cache holds; returns at once.
    void expect(CacheSnapshot likely);
    // Hands the record of plain files over for encoding and writing beside the cache; returns at
    // once.
    void savePlainFiles(std::shared_ptr<const PlainFileRecord> record);
    // Blocks until every save asked so far is on disk.
    void waitUntilWritten();

  private:
    // A file written ahead for a save of `state`, with room for any date at `dateAt`.
    struct Draft {
        CacheSnapshot state;
        std::size_t dateAt = 0;
        std::unique_ptr<PreparedReplacement> file;
    };

    void run(const std::stop_token& stop);
    void write(const CacheSnapshot& snapshot);
    void write(const PlainFileRecord& record) const;
    void prepare(CacheSnapshot likely);
    [[nodiscard]] static bool completes(Draft& draft, const CacheSnapshot& snapshot);
    [[nodiscard]] bool waiting() const { return waiting_ || waitingPlainFiles_ || expected_; }

    std::string path_;
    unsigned threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<CacheSnapshot> waiting_;
    std::shared_ptr<const PlainFileRecord> waitingPlainFiles_;
    std::optional<CacheSnapshot> expected_;
    bool writing_ = false;
    std::optional<Draft> draft_;          // the writing thread's only
    std::optional<std::jthread> thread_;  // last, so it starts after the fields it reads
};

}  // namespace morvane
