#include "scan/CacheWriter.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <utility>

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

void CacheWriter::expect(CacheSnapshot likely) {
    if (!thread_) return;  // saves are written at once, with nothing to gain from a draft
    {
        std::lock_guard lock(mutex_);
        expected_ = std::move(likely);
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
        // A save that already waits makes a draft of no use.
        std::optional<CacheSnapshot> expected = next ? std::nullopt : std::move(expected_);
        expected_.reset();
        writing_ = true;
        lock.unlock();
        if (plainFiles) write(*plainFiles);  // the order in which a scan's end asks for them
        if (next) write(*next);
        if (expected) prepare(std::move(*expected));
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

void CacheWriter::write(const CacheSnapshot& snapshot) {
    makeFolderOf(path_);
    auto draft = std::exchange(draft_, std::nullopt);  // used once at most, else dropped
    if (draft && completes(*draft, snapshot)) return;
    (void)writeFileAtomically(
        path_, encodeScanFile(ScanFileParts{snapshot.date, snapshot.roots, snapshot.hits,
                                            *snapshot.signatures},
                              threads_));
}

namespace {

// Equal values are written alike, except 0 and -0: they compare equal and are written apart.
bool writtenAlike(const BinaryHit& a, const BinaryHit& b) {
    return a == b && std::signbit(a.mtime) == std::signbit(b.mtime) &&
           std::signbit(a.ctime) == std::signbit(b.ctime);
}

// States that are encoded to the same text, whatever their dates.
bool writtenAlike(const CacheSnapshot& a, const CacheSnapshot& b) {
    return a.roots == b.roots && a.hits.size() == b.hits.size() &&
           (a.signatures == b.signatures || *a.signatures == *b.signatures) &&
           std::equal(a.hits.begin(), a.hits.end(), b.hits.begin(),
                      [](const BinaryHit& x, const BinaryHit& y) { return writtenAlike(x, y); });
}

// The longest text of a double: a sign, 17 significant digits, the point and an exponent such as
// "e-308". A draft keeps this room for its date, so no date costs writing the file again.
constexpr std::size_t dateRoom = 24;

// The text a date leaves in its room: its own, then blanks, which JSON allows between a value and
// the comma after it, so the file reads back the very same date.
std::string dateInRoom(double date) {
    std::string text = encodedScanFileDate(date);
    text.resize(std::max(text.size(), dateRoom), ' ');
    return text;
}

// The draft of a text whose date takes `dateLength` bytes at `dateAt`, with room for any date
// there instead.
std::unique_ptr<PreparedReplacement> prepareAround(const std::string& path, std::string_view text,
                                                   std::size_t dateAt, std::size_t dateLength) {
    return PreparedReplacement::prepare(
        path, {text.substr(0, dateAt), dateInRoom(0), text.substr(dateAt + dateLength)});
}

}  // namespace

// The draft becomes the save when it was made of a state written alike: its file takes the date
// in its room. The file then reads back as the save's state.
bool CacheWriter::completes(Draft& draft, const CacheSnapshot& snapshot) {
    if (!writtenAlike(draft.state, snapshot)) return false;
    const std::string date = dateInRoom(snapshot.date);
    return date.size() == dateRoom && draft.file->overwrite(draft.dateAt, date) &&
           draft.file->replace();
}

// The state's own text is written as it is, but for its date; only a state without one is
// encoded.
void CacheWriter::prepare(CacheSnapshot likely) {
    draft_.reset();
    makeFolderOf(path_);
    std::size_t dateAt = 0;
    std::unique_ptr<PreparedReplacement> file;
    if (likely.text) {
        dateAt = likely.text->dateAt;
        file = prepareAround(path_, *likely.text->text, dateAt, likely.text->dateLength);
        likely.text.reset();  // the draft is all that is needed of it
    } else {
        const auto undated = encodeUndatedScanFile(
            ScanFileParts{0, likely.roots, likely.hits, *likely.signatures}, threads_);
        dateAt = undated.dateAt;
        file = prepareAround(path_, undated.text, dateAt, 0);
    }
    if (file) draft_ = Draft{std::move(likely), dateAt, std::move(file)};
}

}  // namespace morvane
