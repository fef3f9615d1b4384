#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace morvane
