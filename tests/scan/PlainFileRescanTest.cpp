// Rescans with the record of plain files: what they skip, and that they find what a first scan of
// the same tree finds whatever changed in between.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/WholeFile.hpp"
#include "scan/CacheLocation.hpp"
#include "scan/Scanner.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::ManualMainQueue;
using test::TempDir;
using test::thinMachO;

constexpr std::uint32_t x86_64 = 0x01000007;
const std::string plainText(32, 'p');  // as long as a thin header, so one can replace the other

void setModificationTime(const std::string& path, const timespec& stamp) {
    const timespec times[2] = {stamp, stamp};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

timespec modificationTime(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mtim;
}

FileStamp stampOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    const auto nanos = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return {info.st_ino, nanos(info.st_mtim), nanos(info.st_ctim)};
}

std::vector<BinaryHit> sortedByPath(std::vector<BinaryHit> hits) {
    std::sort(hits.begin(), hits.end(),
              [](const BinaryHit& a, const BinaryHit& b) { return a.path < b.path; });
    return hits;
}

class PlainFileRescanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            tree.write("App.app/Contents/Resources/r" + std::to_string(i), plainText);
            tree.write("bin/tool" + std::to_string(i), thinMachO(x86_64));
        }
        tree.write("bin/readme", plainText);
        tree.write("bin/empty", "");
    }

    // A scanner that records every file written before its scans start.
    std::unique_ptr<Scanner> makeScanner(bool withCache = true) {
        ScannerSettings settings;
        if (withCache) settings.cacheFile = cacheFile;
        settings.stampGranularity = std::chrono::nanoseconds(0);
        return std::make_unique<Scanner>(queue, std::move(settings));
    }
    std::vector<BinaryHit> scan(Scanner& scanner) {
        scanner.startScan({tree.path().string()});
        while (scanner.scanning()) queue.runNextWhenPosted();
        scanner.waitUntilSaved();  // the record is written in the background with the cache
        const auto& hits = scanner.allHits();
        return sortedByPath({hits.begin(), hits.end()});
    }
    std::optional<PlainFileRecord> savedRecord() const {
        const auto bytes = readWholeFile(plainFileRecordPath(cacheFile));
        return bytes ? PlainFileRecord::decoded(*bytes) : std::nullopt;
    }

    ManualMainQueue queue;
    TempDir support;
    TempDir tree;
    std::string cacheFile = support / "Morvane/last-scan.json";
};

TEST_F(PlainFileRescanTest, AScanRecordsItsPlainFilesBesideTheCache) {
    auto scanner = makeScanner();
    EXPECT_EQ(scan(*scanner).size(), 3u);
    const auto record = savedRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->size(), 5u);  // the resources, the readme and the empty file
    const auto readme = tree / "bin/readme";
    EXPECT_TRUE(record->contains(plainFileFingerprint(readme, 32, stampOf(readme))));
}

// Given files changed just before the scan, none should be recorded: a later change within the
// same tick of the file system's clock could leave their stamps as they are.
TEST_F(PlainFileRescanTest, FilesChangedJustBeforeTheScanAreNotRecorded) {
    ScannerSettings settings;
    settings.cacheFile = cacheFile;
    Scanner scanner(queue, std::move(settings));
    scanner.startScan({tree.path().string()});
    while (scanner.scanning()) queue.runNextWhenPosted();
    scanner.waitUntilSaved();
    ASSERT_TRUE(savedRecord());
    EXPECT_TRUE(savedRecord()->empty());
}

struct Change {
    const char* name;
    std::function<void(const TempDir& tree)> apply;
};

void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

void replaceInPlace(const TempDir& tree, const std::string& relative) {
    const auto path = tree / relative;
    const auto mtime = modificationTime(path);
    tree.write(relative, thinMachO(x86_64));
    setModificationTime(path, mtime);
}

const Change changes[] = {
    {"nothing", [](const TempDir&) {}},
    {"aPlainFileTouched",
     [](const TempDir& tree) {
         setModificationTime(tree / "bin/readme", {1'000'000'000, 0});
     }},
    {"aPlainFileGrownIntoAMachOFile",
     [](const TempDir& tree) { tree.write("bin/readme", thinMachO(x86_64) + plainText); }},
    {"aMachOFileGrown",
     [](const TempDir& tree) { tree.write("bin/tool0", thinMachO(x86_64) + plainText); }},
    {"aPlainFileRenamed",
     [](const TempDir& tree) {
         std::filesystem::rename(tree / "bin/readme", tree / "bin/readme2");
     }},
    {"aMachOFileRenamedOverAPlainFile",
     [](const TempDir& tree) { std::filesystem::rename(tree / "bin/tool1", tree / "bin/readme"); }},
    {"aPlainFileReplacedInPlaceByAMachOFileOfTheSameSizeAndTime",
     [](const TempDir& tree) { replaceInPlace(tree, "App.app/Contents/Resources/r1"); }},
    {"anEmptyFileGivenAMachOHeaderAndItsOldTime",
     [](const TempDir& tree) { replaceInPlace(tree, "bin/empty"); }},
    {"aPlainFileReplacedThroughARenameByAMachOFileOfTheSameSizeAndTime",
     [](const TempDir& tree) {
         const auto path = tree / "bin/readme";
         const auto staged = tree.write("staged", thinMachO(x86_64));
         setModificationTime(staged, modificationTime(path));
         std::filesystem::rename(staged, path);
     }},
};

class PlainFileRescanChangeTest : public PlainFileRescanTest,
                                  public ::testing::WithParamInterface<Change> {};

// Given any change after the first scan, a rescan from the cache and the record should find
// exactly what a first scan without either finds.
TEST_P(PlainFileRescanChangeTest, ARescanFindsWhatAFirstScanFinds) {
    scan(*makeScanner());
    ASSERT_TRUE(savedRecord());
    // Past the coarsest tick of a local file system's clock, so the change gets new stamps.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    GetParam().apply(tree);
    const auto rescanned = scan(*makeScanner());
    const auto fresh = scan(*makeScanner(false));
    EXPECT_EQ(rescanned, fresh);
}

INSTANTIATE_TEST_SUITE_P(Changes, PlainFileRescanChangeTest, ::testing::ValuesIn(changes),
                         [](const auto& info) { return std::string(info.param.name); });

// Given a rescan that finds the same plain files, the record should be left in place rather than
// written again; once a plain file changed, it is replaced by one that knows the new stamps.
TEST_F(PlainFileRescanTest, OnlyARecordThatChangedIsWrittenAgain) {
    const auto recordFile = plainFileRecordPath(cacheFile);
    // A second name for the record's file: a record written again is a new file under the first.
    const auto stillTheSameFile = [&] {
        struct stat info {};
        EXPECT_EQ(stat(recordFile.c_str(), &info), 0);
        return info.st_nlink == 2;
    };
    scan(*makeScanner());
    const auto before = savedRecord();
    ASSERT_TRUE(before);
    std::filesystem::create_hard_link(recordFile, support / "record-link");
    scan(*makeScanner());
    EXPECT_TRUE(stillTheSameFile());
    EXPECT_EQ(savedRecord(), before);

    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto readme = tree / "bin/readme";
    setModificationTime(readme, {1'000'000'000, 0});
    scan(*makeScanner());
    EXPECT_FALSE(stillTheSameFile());
    ASSERT_TRUE(savedRecord());
    EXPECT_TRUE(savedRecord()->contains(plainFileFingerprint(readme, 32, stampOf(readme))));
    EXPECT_EQ(savedRecord()->size(), before->size());
}

// Given a record that claims a Mach-O file is plain, the rescan takes its word without opening
// the file; once the record is damaged, truncated or foreign, the file is read again.
TEST_F(PlainFileRescanTest, AnIntactRecordIsTrustedAndAnyOtherIsIgnored) {
    const auto tool = tree / "bin/tool0";
    const auto claim = PlainFileRecord({plainFileFingerprint(tool, 32, stampOf(tool))}).encoded();
    const auto flipped = [&](std::size_t at) {
        auto bytes = claim;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
        return bytes;
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"intact", claim},
        {"truncated", claim.substr(0, claim.size() - 1)},
        {"header only", claim.substr(0, 24)},
        {"fingerprint damaged", flipped(26)},
        {"foreign", flipped(2)},
        {"empty", ""},
    };
    std::filesystem::create_directories(support.path() / "Morvane");
    for (const auto& [name, bytes] : cases) {
        ASSERT_TRUE(writeFileAtomically(plainFileRecordPath(cacheFile), bytes));
        const auto hits = scan(*makeScanner());
        const bool found = std::any_of(hits.begin(), hits.end(),
                                       [&](const BinaryHit& hit) { return hit.path == tool; });
        EXPECT_EQ(found, std::string_view(name) != "intact") << name;
        std::filesystem::remove(cacheFile);
    }
}

// Given a scan stopped before it saw the files, the record should keep what the last one knew.
TEST_F(PlainFileRescanTest, AStoppedScanKeepsTheRecordOfFilesItDidNotSee) {
    for (int i = 0; i < 3000; ++i) tree.write("many/f" + std::to_string(i), plainText);
    auto scanner = makeScanner();
    scan(*scanner);
    const auto before = savedRecord();
    ASSERT_TRUE(before);
    ASSERT_EQ(before->size(), 3005u);
    scanner->startScan({tree.path().string()});
    scanner->stopScan();
    bool finished = false;
    scanner->addObserver(
        [&](ScannerField field) { finished = finished || field == ScannerField::lastScanDate; });
    while (!finished) queue.runNextWhenPosted();
    scanner->waitUntilSaved();
    EXPECT_EQ(savedRecord(), before);
}

}  // namespace
}  // namespace morvane
