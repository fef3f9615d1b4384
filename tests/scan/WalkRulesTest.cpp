#include <gtest/gtest.h>

#include "scan/ScanRoots.hpp"
#include "scan/WalkRules.hpp"

namespace morvane {
namespace {

TEST(WalkRules, ExcludedPathsPruneTheFolderAndBelowOnly) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"/Volumes", true},          {"/Volumes/Backup/x", true},
        {"/Volumes2", false},        {"/System/Volumes/Data", true},
        {"/System/Library", false},  {"/dev", true},
        {"/device", false},          {"/Library/Developer/x", true},
        {"/Library/Dev", false},     {"/private/var/vm/swap", true},
        {"/Users/u/Volumes", false},
    };
    for (const auto& [path, excluded] : cases) EXPECT_EQ(isExcludedPath(path), excluded) << path;
}

TEST(WalkRules, NamesAndSuffixes) {
    EXPECT_TRUE(isSkippedName("Caches"));
    EXPECT_FALSE(isSkippedName("caches"));
    EXPECT_TRUE(isSkippedName("Mobile Documents"));
    EXPECT_TRUE(isHiddenName(".git"));
    EXPECT_FALSE(isHiddenName("git."));
    const std::vector<std::pair<const char*, bool>> suffixes = {
        {"data.SQLite", true},
        {"x.db", true},
        {"x.DB-WAL", true},
        {"tool.db.bak", false},
        {"x.sqlite3", true},
        {"shm", false},
        {"a.wal", true},
        {"x.sqlite-shm", true},
        // names not in ASCII near their end, and the longest suffix exactly
        {"B\u00fccher.DB", true},
        {"\u00fc.db", true},
        {"Gr\u00fc\u00dfe.txt", false},
        {"\u00fc.SQLITE-WAL", true},
        {".sqlite-wal", true},
    };
    for (const auto& [name, skipped] : suffixes) EXPECT_EQ(hasSkippedSuffix(name), skipped) << name;
}

TEST(ScanRoots, CustomFolderSmartAndDeep) {
    EXPECT_EQ(scanRoots(std::string("~/x"), Scope::deep, "/home/u"),
              std::vector<std::string>{"~/x"});
    EXPECT_EQ(scanRoots(std::nullopt, Scope::deep, "/home/u"), std::vector<std::string>{"/"});
    const auto smart = scanRoots(std::nullopt, Scope::smart, "/home/u");
    const std::vector<std::string> expected = {"/Applications", "/home/u/Applications",
                                               "/Library",      "/home/u/Library",
                                               "/usr/local",    "/opt",
                                               "/bin",          "/sbin",
                                               "/usr/bin",      "/usr/sbin",
                                               "/usr/libexec"};
    EXPECT_EQ(smart, expected);
}

}  // namespace
}  // namespace morvane
