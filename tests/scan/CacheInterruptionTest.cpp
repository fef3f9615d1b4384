// The cache file under a process that dies while saving it or hits a file-size limit: the file
// is always one complete save, never a mix or a truncated text.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include "platform/WholeFile.hpp"
#include "scan/ScanFile.hpp"
#include "scan/Scanner.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::ManualMainQueue;
using test::TempDir;

// Large enough that writing and flushing one save takes a few milliseconds, long enough for the
// parent to see its temporary file.
constexpr int hitsInBigCache = 20000;
constexpr int killRounds = 40;

ScanFile cacheWith(int hits, const std::string& tag) {
    ScanFile file;
    file.version = currentCacheVersion;
    file.date = 7.5e8;
    file.roots = {"/Applications/" + tag};
    for (int i = 0; i < hits; ++i)
        file.hits.push_back({"/Applications/" + tag + "/Tool" + std::to_string(i) + ".app/Tool",
                             {"x86_64"},
                             i,
                             7e8 + i,
                             6e8});
    file.signatures["/Applications/" + tag + "/Tool0.app"] = {false, "Vendor " + tag};
    return file;
}

bool sameContent(const ScanFile& a, const ScanFile& b) {
    return a.date == b.date && a.roots == b.roots && a.hits == b.hits &&
           a.signatures == b.signatures;
}

// Temporary files a save left behind next to the cache.
int strayFilesBeside(const std::string& cacheFile) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(cacheFile).parent_path()))
        if (entry.path() != cacheFile) ++count;
    return count;
}

void removeStrayFilesBeside(const std::string& cacheFile) {
    for (const auto& entry : fs::directory_iterator(fs::path(cacheFile).parent_path()))
        if (entry.path() != cacheFile) fs::remove(entry.path());
}

std::optional<ScanFile> cacheOnDisk(const std::string& cacheFile) {
    const auto text = readWholeFile(cacheFile);
    return text ? decodeScanFile(*text) : std::nullopt;
}

// A Scanner whose state is the content of `file`, saving to `cacheFile` (which it loads first).
std::unique_ptr<Scanner> scannerHolding(ManualMainQueue& queue, const std::string& cacheFile,
                                        const ScanFile& file) {
    if (!writeFileAtomically(cacheFile, encodeScanFile(file))) return nullptr;
    ScannerSettings settings;
    settings.cacheFile = cacheFile;
    auto scanner = std::make_unique<Scanner>(queue, std::move(settings));
    while (scanner->preparing()) queue.runNextWhenPosted();  // a large file loads in the background
    return scanner;
}

class CacheInterruption : public ::testing::Test {
  protected:
    TempDir support;
    std::string cacheFile = support.makeDir("Morvane") + "/last-scan.json";
    ScanFile first = cacheWith(hitsInBigCache, "first");
    ScanFile second = cacheWith(hitsInBigCache + 1, "second");
};

using Clock = std::chrono::steady_clock;

// What the saving child tells the parent, one byte each: set-up done, then each save's start and
// end.
constexpr char readyReport = 'r';
constexpr char saveStarted = 's';
constexpr char saveEnded = 'e';
// Saves a round follows to time them before it kills; one of them usually shows its temporary
// file to the parent.
constexpr int timedSavesAtMost = 4;

// The child's reports, read as they come.
class SaverReports {
  public:
    explicit SaverReports(int fd) : fd_(fd) {}
    ~SaverReports() { close(fd_); }
    SaverReports(const SaverReports&) = delete;
    SaverReports& operator=(const SaverReports&) = delete;

    // The next report, waiting for it; 0 once the child is gone.
    [[nodiscard]] char next() const {
        char report = 0;
        return read(fd_, &report, 1) == 1 ? report : 0;
    }
    // Whether a report is there to read, without waiting.
    [[nodiscard]] bool arrived() const {
        pollfd readable{fd_, POLLIN, 0};
        return poll(&readable, 1, 0) > 0;
    }

  private:
    int fd_;
};

// How long one save took in this round's child, as the parent saw it.
struct SaveTiming {
    Clock::duration whole{};                // from its start to its end
    std::optional<Clock::duration> file{};  // while its temporary file was there, when seen
};

// Follows the save that was just reported started to its end, watching the cache's folder for
// its temporary file.
std::optional<SaveTiming> followSave(const SaverReports& reports, const std::string& cacheFile) {
    const auto start = Clock::now();
    std::optional<Clock::time_point> fileSeen;
    std::optional<Clock::time_point> fileGone;
    while (!reports.arrived()) {
        const bool temporaryThere = strayFilesBeside(cacheFile) > 0;
        const auto now = Clock::now();
        if (temporaryThere && !fileSeen) fileSeen = now;
        if (!temporaryThere && fileSeen && !fileGone) fileGone = now;
        std::this_thread::yield();
    }
    if (reports.next() != saveEnded) return std::nullopt;
    SaveTiming timing{Clock::now() - start};
    if (fileSeen) timing.file = fileGone.value_or(Clock::now()) - *fileSeen;
    return timing;
}

// Times the child's next saves until one shows its temporary file (its file's time is then the
// whole save's when none does).
std::optional<SaveTiming> timeSaves(const SaverReports& reports, const std::string& cacheFile) {
    std::optional<SaveTiming> timing;
    for (int save = 0; save < timedSavesAtMost; ++save) {
        if (reports.next() != saveStarted) return std::nullopt;
        timing = followSave(reports, cacheFile);
        if (!timing) return std::nullopt;
        if (timing->file) return timing;
    }
    timing->file = timing->whole;
    return timing;
}

// Where a round's kill falls: at a random moment of a whole save, counted from its start, or of
// the writing of its file, counted from the moment its temporary file appears.
enum class KillMoment { inSave, inFileWriting };

// Watches the cache's folder during a save until its temporary file appears (true) or the save's
// end is reported (false).
bool temporaryFileAppears(const SaverReports& reports, const std::string& cacheFile) {
    while (!reports.arrived()) {
        if (strayFilesBeside(cacheFile) > 0) return true;
        std::this_thread::yield();
    }
    return false;
}

// Waits for the next save to start and then for `moment`'s random delay, leaving the child to be
// killed; false when the child is gone.
bool waitForKillMoment(const SaverReports& reports, const std::string& cacheFile, KillMoment moment,
                       const SaveTiming& timing, double fraction) {
    for (int save = 0;; ++save) {
        if (reports.next() != saveStarted) return false;
        // A file not seen in as many saves as were timed: any moment of a save, then.
        if (moment == KillMoment::inSave || save == timedSavesAtMost) {
            std::this_thread::sleep_for(timing.whole * fraction);
            return true;
        }
        if (temporaryFileAppears(reports, cacheFile)) {
            std::this_thread::sleep_for(*timing.file * fraction);
            return true;
        }
        if (reports.next() != saveEnded) return false;
    }
}

// Saves `a` and `b` in turn for ever, telling `reports` when it is set up and when each save
// starts and ends. Never returns.
[[noreturn]] void saveInTurns(int reports, const std::string& cacheFile, const ScanFile& a,
                              const ScanFile& b) {
    ManualMainQueue queue;
    const auto first = scannerHolding(queue, cacheFile, a);
    const auto second = scannerHolding(queue, cacheFile, b);
    if (!first || !second) _exit(1);
    const auto report = [reports](char what) {
        if (write(reports, &what, 1) != 1) _exit(1);
    };
    report(readyReport);
    // Each save is written before the next is asked, so none is merged into a later one.
    for (;;) {
        for (const auto* scanner : {first.get(), second.get()}) {
            report(saveStarted);
            scanner->saveCache();
            scanner->waitUntilSaved();
            report(saveEnded);
        }
    }
}

// Given a process that saves two different states in turn and is killed at random moments, the
// cache should always decode to one of the two states. The moments follow the saves as this
// machine runs them: each round times its child's saves first, so however slowly a sanitized or
// loaded build saves, half the kills are aimed at the writing of a file.
TEST_F(CacheInterruption, GivenAKilledSaverWeShouldAlwaysFindOneCompleteSave) {
    std::mt19937 random(20261218);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    int roundsKilledMidSave = 0;
    for (int round = 0; round < killRounds; ++round) {
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            saveInTurns(channel[1], cacheFile, first, second);
        }
        close(channel[1]);
        const SaverReports reports(channel[0]);
        const bool ready = reports.next() == readyReport;
        const auto timing = ready ? timeSaves(reports, cacheFile) : std::nullopt;
        const auto moment = round % 2 == 0 ? KillMoment::inSave : KillMoment::inFileWriting;
        const bool killedInTime =
            timing && waitForKillMoment(reports, cacheFile, moment, *timing, fraction(random));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(ready && timing && killedInTime)
            << "the saver stopped reporting in round " << round;
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself in round " << round;

        const auto found = cacheOnDisk(cacheFile);
        ASSERT_TRUE(found) << "the cache does not decode after round " << round;
        EXPECT_TRUE(sameContent(*found, first) || sameContent(*found, second)) << "round " << round;
        if (strayFilesBeside(cacheFile) > 0) ++roundsKilledMidSave;
        removeStrayFilesBeside(cacheFile);
    }
    RecordProperty("roundsKilledMidSave", roundsKilledMidSave);
    // Otherwise every kill fell between saves and the test proved nothing.
    EXPECT_GT(roundsKilledMidSave, 0);
}

// Given a file-size limit smaller than the new state, a save should fail silently, keep the
// previous file and leave no temporary file, and the process should go on (and save again once
// the state fits).
TEST_F(CacheInterruption, GivenAWriteLimitDuringASaveWeShouldKeepThePreviousFileAndRunOn) {
    const ScanFile small = cacheWith(10, "small");
    const auto smallSize = encodeScanFile(small).size();
    ASSERT_LT(smallSize * 10, encodeScanFile(first).size());

    enum Outcome { ok, setupFailed, previousLost, strayFile, laterSaveFailed };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        ManualMainQueue queue;
        const auto big = scannerHolding(queue, cacheFile, first);
        const auto smaller = scannerHolding(queue, cacheFile, small);
        if (!big || !smaller) _exit(setupFailed);
        const rlim_t limit = smallSize * 2;
        const rlimit fileSize{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) _exit(setupFailed);

        big->saveCache();
        big->waitUntilSaved();
        const auto kept = cacheOnDisk(cacheFile);
        if (!kept || !sameContent(*kept, small)) _exit(previousLost);
        if (strayFilesBeside(cacheFile) != 0) _exit(strayFile);
        smaller->saveCache();
        smaller->waitUntilSaved();
        if (!cacheOnDisk(cacheFile)) _exit(laterSaveFailed);
        _exit(ok);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the saver was killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), ok);
    const auto found = cacheOnDisk(cacheFile);
    ASSERT_TRUE(found);
    EXPECT_TRUE(sameContent(*found, small));
}

}  // namespace
}  // namespace morvane
