// The cache writer's saves written ahead: a save of the expected state takes the prepared file,
// any other writes its own, and both leave the bytes an encoding of the save gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "platform/WholeFile.hpp"
#include "scan/CacheWriter.hpp"
#include "scan/ScanFile.hpp"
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

const Save saves[] = {
    {"theExpectedStateAtALaterDate",
     [](const CacheSnapshot& expected) {
         return CacheSnapshot{usualDate + 86400.5, expected.roots, expected.hits,
                              expected.signatures};
     },
     true},
    {"theExpectedStateAtADateOfShorterText",
     [](const CacheSnapshot& expected) {
         return CacheSnapshot{819330993.5, expected.roots, expected.hits, expected.signatures};
     },
     false},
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

// Given an expected state written ahead, a save should leave exactly the bytes its encoding gives,
// through the prepared file when it is of the same state and has room for its date, and no
// temporary file behind.
TEST_P(CacheWriterDraftTest, ASaveWritesWhatItsEncodingGives) {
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
    EXPECT_EQ(readWholeFile(file), encoded(save));
    EXPECT_EQ(inodeOf(file) == preparedFile, GetParam().takesThePreparedFile);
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
    writer.save(expected);
    writer.waitUntilWritten();
    EXPECT_EQ(readWholeFile(file), encoded(expected));
    const auto later =
        CacheSnapshot{usualDate + 1.25, expected.roots, expected.hits, expected.signatures};
    writer.save(later);
    writer.waitUntilWritten();
    EXPECT_EQ(readWholeFile(file), encoded(later));
    EXPECT_TRUE(temporariesIn(folder.path()).empty());
}

}  // namespace
}  // namespace morvane
