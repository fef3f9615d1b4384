#include "scan/CacheWriter.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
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

// The length of the text of most dates near `date`: its whole seconds, then the fraction in as
// many digits as tell it apart from its neighbouring values (fewer suffice now and then).
std::size_t likelyDateLength(double date) {
    const double step = std::nextafter(date, INFINITY) - date;
    const double digits = std::max(0.0, std::ceil(-std::log10(step)));
    const auto fraction = static_cast<std::size_t>(digits);
    return encodedScanFileDate(std::floor(date)).size() + (fraction > 0 ? fraction + 1 : 0);
}

}  // namespace

// The draft becomes the save when it was made of a state written alike: its file takes the date's
// text when it has room for exactly that, else its text is written again around the date. The
// file is then byte for byte what encoding the save would give.
bool CacheWriter::completes(Draft& draft, const CacheSnapshot& snapshot) const {
    if (!writtenAlike(draft.state, snapshot)) return false;
    const std::string date = encodedScanFileDate(snapshot.date);
    if (date.size() == draft.dateLength)
        return draft.file->overwrite(draft.dateAt, date) && draft.file->replace();
    const std::string_view text = draft.text;
    return writeFileAtomically(path_, [&](const PartWriter& write) {
        return write(text.substr(0, draft.dateAt)) && write(date) &&
               write(text.substr(draft.dateAt + draft.dateLength));
    });
}

void CacheWriter::prepare(CacheSnapshot likely) {
    draft_.reset();
    auto undated = encodeUndatedScanFile(
        ScanFileParts{0, likely.roots, likely.hits, *likely.signatures}, threads_);
    const std::size_t dateLength = likelyDateLength(likely.date);
    undated.text.insert(undated.dateAt, dateLength, '0');  // replaced by the save's date
    makeFolderOf(path_);
    auto file = PreparedReplacement::prepare(path_, undated.text);
    if (file)
        draft_ = Draft{std::move(likely), std::move(undated.text), undated.dateAt, dateLength,
                       std::move(file)};
}

}  // namespace morvane
