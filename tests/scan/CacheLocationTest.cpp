#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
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

}  // namespace
}  // namespace morvane
