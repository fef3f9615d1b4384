#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>

#include "scan/CacheLocation.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

class FixedPaths final : public Paths {
  public:
    explicit FixedPaths(std::string support) : support_(std::move(support)) {}
    [[nodiscard]] std::string home() const override { return "/nonexistent-home"; }
    [[nodiscard]] std::string applicationSupport() const override { return support_; }

  private:
    std::string support_;
};

TEST(CacheLocationTest, givenAMissingSupportFolder_weShouldCreateTheProductFolderWithParents) {
    const test::TempDir folder;
    const FixedPaths paths(folder / "a/b/support");
    EXPECT_EQ(cacheFilePath(paths), folder / "a/b/support/Morvane/last-scan.json");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a/b/support/Morvane"));
}

TEST(CacheLocationTest, givenAFolderThatCannotBeCreated_weShouldStillAnswerThePath) {
    const test::TempDir folder;
    const FixedPaths paths(folder.write("support", "a file, not a folder"));
    EXPECT_EQ(cacheFilePath(paths), folder / "support/Morvane/last-scan.json");
}

TEST(CacheLocationTest, givenThePredecessorsLocation_weShouldCreateNothing) {
    const test::TempDir folder;
    const FixedPaths paths(folder / "support");
    EXPECT_EQ(predecessorCacheFilePath(paths), folder / "support/Quillfen/last-scan.json");
    EXPECT_FALSE(std::filesystem::exists(folder / "support"));
}

void setAge(const std::string& path, std::chrono::minutes age) {
    const auto when = std::filesystem::file_time_type::clock::now() - age;
    std::filesystem::last_write_time(path, when);
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Given what a killed save leaves in the cache folder, computing the location should remove the
// temporary files older than an hour and nothing else.
TEST(CacheLocationTest, givenOldTemporaryFiles_weShouldRemoveThemAndKeepEverythingElse) {
    using std::chrono::minutes;
    const test::TempDir folder;
    const struct {
        const char* name;
        minutes age;
        bool kept;
    } entries[] = {
        {".morvane-write-old0000001", minutes(61), false},
        {".morvane-write-old0000002", minutes(60 * 24 * 30), false},
        {".morvane-write-young00001", minutes(5), true},
        {"last-scan.json", minutes(60 * 24), true},
        {"notes.morvane-write-old00", minutes(120), true},
    };
    std::set<std::string> kept;
    for (const auto& entry : entries) {
        setAge(folder.write(std::string("support/Morvane/") + entry.name, "x"), entry.age);
        if (entry.kept) kept.insert(entry.name);
    }
    const std::string oldFolder = folder.makeDir("support/Morvane/.morvane-write-folder001");
    setAge(oldFolder, minutes(120));
    kept.insert(".morvane-write-folder001");

    const FixedPaths paths(folder / "support");
    EXPECT_EQ(cacheFilePath(paths), folder / "support/Morvane/last-scan.json");
    EXPECT_EQ(namesIn(folder / "support/Morvane"), kept);
}

// A record whose date, roots, hits and signatures each show in its text.
ScanFile aCleanRecord() {
    ScanFile file;
    file.version = currentCacheVersion;
    file.date = 819330993.25;
    file.roots = {"/Applications"};
    file.hits = {{"/Applications/A.app/Contents/MacOS/A", {"x86_64"}, 1, 2, 3}};
    file.signatures = {{"/Applications/A.app", {false, "Vendor"}}};
    return file;
}

std::string encodedWith(const std::function<void(ScanFile&)>& change) {
    auto file = aCleanRecord();
    change(file);
    return encodeScanFile(file);
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    return text.replace(text.find(from), from.size(), to);
}

// Given a cache file read whole, its text should come with the record, with where the date lies
// (what it was read from and the blanks after it), only when the record is all the text holds:
// of the current version and with nothing dropped for an unclean path.
TEST(CacheLocationTest, givenACacheFileReadWhole_weShouldKeepItsTextOnlyForTheRecordItHolds) {
    const std::string clean = encodeScanFile(aCleanRecord());
    const struct {
        const char* name;
        std::string text;
        const char* dateText;  // none: the text is not kept
    } cases[] = {
        {"clean", clean, "819330993.25"},
        {"blanksAroundTheDate", replaced(clean, "819330993.25,", " 819330993.25 \n\t,"),
         " 819330993.25 \n\t"},
        {"aKeyOfNoMeaning", replaced(clean, "{\"version\"", "{\"note\":1,\"version\""),
         "819330993.25"},
        {"aNewerVersion", replaced(clean, "\"version\":3", "\"version\":4"), nullptr},
        {"anUncleanHitPath", encodedWith([](ScanFile& file) {
             file.hits.push_back({"/Applications/../B", {}, 1, 2, 3});
         }),
         nullptr},
        {"anUncleanRoot", encodedWith([](ScanFile& file) { file.roots.push_back("Applications"); }),
         nullptr},
        {"anUncleanSignature",
         encodedWith([](ScanFile& file) { file.signatures["/Applications/./B.app"] = {}; }),
         nullptr},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const test::TempDir folder;
        auto reading = CacheFileReading::start(folder.write("last-scan.json", entry.text));
        ASSERT_TRUE(reading);
        const auto read = std::move(*reading).finish();
        ASSERT_TRUE(read);
        EXPECT_EQ(read->file.hits.size(), 1u);
        ASSERT_EQ(read->text.has_value(), entry.dateText != nullptr);
        if (!read->text) continue;
        EXPECT_EQ(*read->text->text, entry.text);
        EXPECT_EQ(read->text->text->substr(read->text->dateAt, read->text->dateLength),
                  entry.dateText);
    }
}

// A cache of this program with enough hits and signature entries for several runs of each.
ScanFile largeCache() {
    ScanFile file;
    file.version = currentCacheVersion;
    file.date = 3;
    file.roots = {"/r"};
    for (int i = 0; i < 20'000; ++i) {
        const std::string path = "/r/" + std::to_string(i) + ".app";
        file.hits.push_back({path + "/Contents/MacOS/x", {"x86_64"}, i, 1, 2});
        file.signatures[path] = SignInfo{i % 2 == 0, "Vendor " + std::to_string(i)};
    }
    return file;
}

// Given a cache damaged in its signatures or after them, reading it in two steps on any number
// of threads should give its hits unless the text as a whole is not JSON of the right shape, and
// its signatures only when they are valid too.
TEST(CacheLocationTest, givenADamagedCache_weShouldReadWhatATwoStepReaderAccepts) {
    const ScanFile cache = largeCache();
    const std::string text = encodeScanFile(cache);
    const std::size_t lateVendor = text.rfind("\"vendor\":");
    const std::string front = text.substr(0, text.size() - 1);
    const struct {
        const char* what;
        std::string text;
        bool hits;
        bool signatures;
    } cases[] = {
        {"intact", text, true, true},
        {"a vendor that is a number", std::string(text).replace(lateVendor + 9, 1, "5,\"x\":\""),
         true, false},
        {"an entry cut open", std::string(text).erase(text.rfind('}', text.size() - 3), 1), false,
         false},
        {"a key after the signatures", front + ",\"later\":[1,{}]}", true, true},
        {"a damaged key after the signatures", front + ",\"later\":[1,}", false, false},
    };
    const test::TempDir folder;
    for (const auto& c : cases) {
        const std::string path = folder.write("cache.json", c.text);
        for (const unsigned threads : {1u, 8u}) {
            auto reading = CacheFileReading::start(path, threads);
            ASSERT_EQ(reading.has_value(), c.hits) << c.what << ", " << threads << " threads";
            if (!reading) continue;
            EXPECT_EQ(reading->file().hits, cache.hits) << c.what << ", " << threads << " threads";
            const auto whole = std::move(*reading).finish();
            ASSERT_EQ(whole.has_value(), c.signatures) << c.what << ", " << threads << " threads";
            if (whole) EXPECT_EQ(whole->file.signatures, cache.signatures) << c.what;
        }
    }
}

}  // namespace
}  // namespace morvane
