// The cache file under a process that dies while saving it or hits a file-size limit: the file
// is always one complete save, never a mix or a truncated text.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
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

// Large enough that writing and flushing one save takes a few milliseconds, so random kills
// land inside saves.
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

// Given a process that saves two different states in turn and is killed at random moments, the
// cache should always decode to one of the two states.
TEST_F(CacheInterruption, GivenAKilledSaverWeShouldAlwaysFindOneCompleteSave) {
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> delayMicroseconds(0, 40000);
    int roundsKilledMidSave = 0;
    for (int round = 0; round < killRounds; ++round) {
        // The child says when its set-up is done, so the random delays fall among its saves
        // however slowly a sanitized or loaded build sets up.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            ManualMainQueue queue;
            const auto a = scannerHolding(queue, cacheFile, first);
            const auto b = scannerHolding(queue, cacheFile, second);
            if (!a || !b) _exit(1);
            if (write(ready[1], "r", 1) != 1) _exit(1);
            // Each save is written before the next is asked, so none is merged into a later one.
            for (;;) {
                a->saveCache();
                a->waitUntilSaved();
                b->saveCache();
                b->waitUntilSaved();
            }
        }
        close(ready[1]);
        char byte = 0;
        const bool setUp = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        if (setUp)
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself in round " << round;

        const auto found = cacheOnDisk(cacheFile);
        // Before the child's first save the file may still be missing.
        if (fs::exists(cacheFile)) {
            ASSERT_TRUE(found) << "the cache does not decode after round " << round;
            EXPECT_TRUE(sameContent(*found, first) || sameContent(*found, second))
                << "round " << round;
        }
        if (strayFilesBeside(cacheFile) > 0) ++roundsKilledMidSave;
        removeStrayFilesBeside(cacheFile);
    }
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
