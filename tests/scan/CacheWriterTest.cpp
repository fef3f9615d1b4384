// The cache writer's saves written ahead: a save of the expected state takes the prepared file,
// whatever its date, any other writes its own encoding; both read back as the save's state.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <filesystem>
#include <functional>

#include "platform/WholeFile.hpp"
#include "scan/CacheLocation.hpp"
#include "scan/CacheWriter.hpp"
#include "scan/ScanFile.hpp"
#include "support/DatedCacheText.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Whole seconds and a fraction that needs seven digits, as most scan dates do.
constexpr double usualDate = 819330993.2174025;

std::vector<BinaryHit> someHits() {
    std::vector<BinaryHit> hits;
    for (int i = 0; i < 3000; ++i)
        hits.push_back({"/Applications/App" + std::to_string(i) + ".app/Contents/MacOS/App",
                        {"x86_64"},
                        4096 + i,
                        700000000.25 + i,
                        690000000.5});
    return hits;
}

CacheSnapshot snapshotOf(double date, std::vector<BinaryHit> hits, SignatureMap signatures) {
    return {date,
            {"/Applications"},
            HitList(std::move(hits)),
            std::make_shared<const SignatureMap>(std::move(signatures))};
}

std::vector<BinaryHit> hitsOf(const CacheSnapshot& snapshot) {
    return {snapshot.hits.begin(), snapshot.hits.end()};
}

std::string encoded(const CacheSnapshot& snapshot) {
    return encodeScanFile(
        ScanFileParts{snapshot.date, snapshot.roots, snapshot.hits, *snapshot.signatures});
}

// The encoding of a save with its date in the room a draft keeps for any date: the date's text,
// then blanks up to the longest text of a double.
std::string drafted(const CacheSnapshot& snapshot) {
    auto undated = encodeUndatedScanFile(
        ScanFileParts{0, snapshot.roots, snapshot.hits, *snapshot.signatures});
    auto date = encodedScanFileDate(snapshot.date);
    date.resize(24, ' ');
    return undated.text.insert(undated.dateAt, date);
}

// The file reads back as exactly the save's state, its date to the last bit.
void expectReadsBackAs(const fs::path& file, const CacheSnapshot& snapshot) {
    const auto read = decodeScanFile(readWholeFile(file).value_or(""));
    ASSERT_TRUE(read);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read->date), std::bit_cast<std::uint64_t>(snapshot.date))
        << read->date;
    EXPECT_EQ(encodeScanFile(*read), encoded(snapshot));
}

std::vector<fs::path> temporariesIn(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(temporaryFilePrefix))
            found.push_back(entry.path());
    return found;
}

ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

struct Save {
    const char* name;
    std::function<CacheSnapshot(const CacheSnapshot& expected)> make;
    bool takesThePreparedFile;
};

void PrintTo(const Save& save, std::ostream* out) { *out << save.name; }

const SignatureMap someSignatures = {{"/Applications/App1.app", {false, "Vendor"}}};

CacheSnapshot atDate(double date, const CacheSnapshot& expected) {
    return {date, expected.roots, expected.hits, expected.signatures};
}

const Save saves[] = {
    {"theExpectedStateAtALaterDate",
     [](const CacheSnapshot& expected) { return atDate(usualDate + 86400.5, expected); }, true},
    {"theExpectedStateAtADateOfShorterText",
     [](const CacheSnapshot& expected) { return atDate(819330993.5, expected); }, true},
    {"theExpectedStateAtWholeSeconds",
     [](const CacheSnapshot& expected) { return atDate(819331200, expected); }, true},
    {"theExpectedStateAtADateOfTheLongestText",
     [](const CacheSnapshot& expected) { return atDate(-1.2345678901234567e-300, expected); },
     true},
    {"aHitMore",
     [](const CacheSnapshot& expected) {
         auto hits = hitsOf(expected);
         hits.push_back({"/Applications/New.app/Contents/MacOS/New", {"i386"}, 1, 2, 3});
         return snapshotOf(usualDate, hits, someSignatures);
     },
     false},
    {"anotherSignature",
     [](const CacheSnapshot& expected) {
         auto signatures = someSignatures;
         signatures["/Applications/App2.app"] = {true, "Apple"};
         return snapshotOf(usualDate, hitsOf(expected), signatures);
     },
     false},
    {"aTimeOfZeroWithTheOtherSign",
     [](const CacheSnapshot& expected) {
         auto hits = hitsOf(expected);
         hits[7].ctime = -0.0;  // equal to the expected 0, but written "-0.0"
         return snapshotOf(usualDate, hits, someSignatures);
     },
     false},
};

class CacheWriterDraftTest : public ::testing::TestWithParam<Save> {};

// Given an expected state written ahead, a save should leave a file that reads back as the save,
// through the prepared file, with its date in the room kept for it, when it is of the same state,
// else as its encoding gives it, and no temporary file behind.
TEST_P(CacheWriterDraftTest, ASaveReadsBackAsItsState) {
    const test::TempDir folder;
    const fs::path file = folder / "last-scan.json";
    auto hits = someHits();
    hits[7].ctime = 0;
    const auto expected = snapshotOf(usualDate, hits, someSignatures);
    const auto save = GetParam().make(expected);
    CacheWriter writer(file, 2);
    writer.expect(expected);
    writer.waitUntilWritten();
    const auto prepared = temporariesIn(folder.path());
    ASSERT_EQ(prepared.size(), 1u) << "nothing was written ahead";
    EXPECT_FALSE(fs::exists(file)) << "the prepared file took the target's place before a save";
    const ino_t preparedFile = inodeOf(prepared.front());

    writer.save(save);
    writer.waitUntilWritten();
    const bool drafts = GetParam().takesThePreparedFile;
    EXPECT_EQ(readWholeFile(file), drafts ? drafted(save) : encoded(save));
    expectReadsBackAs(file, save);
    EXPECT_EQ(inodeOf(file) == preparedFile, drafts);
    EXPECT_TRUE(temporariesIn(folder.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Saves, CacheWriterDraftTest, ::testing::ValuesIn(saves),
                         [](const auto& info) { return std::string(info.param.name); });

// Given a second save of the expected state, the prepared file should serve the first one only.
TEST(CacheWriterDraft, APreparedFileServesOneSave) {
    const test::TempDir folder;
    const fs::path file = folder / "last-scan.json";
    const auto expected = snapshotOf(usualDate, someHits(), someSignatures);
    CacheWriter writer(file, 1);
    writer.expect(expected);
    writer.waitUntilWritten();  // else the save may come first and leave the draft unmade
    writer.save(expected);
    writer.waitUntilWritten();
    EXPECT_EQ(readWholeFile(file), drafted(expected));
    const auto later =
        CacheSnapshot{usualDate + 1.25, expected.roots, expected.hits, expected.signatures};
    writer.save(later);
    writer.waitUntilWritten();
    EXPECT_EQ(readWholeFile(file), encoded(later));
    EXPECT_TRUE(temporariesIn(folder.path()).empty());
}

// A cache file's text that differs from the encoding of its state: blanks around its date, and a
// key this program does not know.
std::string ownTextOf(const CacheSnapshot& state) {
    std::string text = encoded(state);
    const std::string date = encodedScanFileDate(state.date);
    text.replace(text.find(date), date.size(), " " + date + "  ");
    return text.insert(text.size() - 1, ",\"note\":\"kept\"");
}

// Given an expected state that comes with the text of the cache file it was read from, a save of
// that state should write that very text again with its date in place of the old one, through the
// prepared file, and a save of another state its encoding.
TEST(CacheWriterDraft, TheExpectedStatesOwnTextIsWrittenAgainWithTheNewDate) {
    const auto state = snapshotOf(usualDate, someHits(), someSignatures);
    const std::string text = ownTextOf(state);
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        const test::TempDir folder;
        auto reading = CacheFileReading::start(folder.write("read.json", text));
        ASSERT_TRUE(reading);
        auto read = std::move(*reading).finish();
        ASSERT_TRUE(read && read->text);
        const CacheSnapshot expected{
            read->file.date, read->file.roots, HitList(std::move(read->file.hits)),
            std::make_shared<const SignatureMap>(std::move(read->file.signatures)), read->text};
        const auto saved = save.make(expected);
        const fs::path file = folder / "last-scan.json";
        CacheWriter writer(file, 2);
        writer.expect(expected);
        writer.waitUntilWritten();
        writer.save(saved);
        writer.waitUntilWritten();
        EXPECT_EQ(readWholeFile(file),
                  save.takesThePreparedFile ? test::withDate(text, saved.date) : encoded(saved));
        expectReadsBackAs(file, saved);
    }
}

}  // namespace
}  // namespace morvane
