#include <gtest/gtest.h>

#include "scan/CleanCache.hpp"

namespace morvane {
namespace {

BinaryHit hitAt(std::string path) {
    BinaryHit hit;
    hit.path = std::move(path);
    hit.archs = {"x86_64"};
    return hit;
}

TEST(CleanCacheTest, GivenUncleanPathsWeShouldDropThemAndKeepTheRestInOrder) {
    ScanFile file;
    file.version = currentCacheVersion;
    file.date = 42;
    file.roots = {"/Applications", "Documents", "/Users/me/"};
    file.hits = {hitAt("/Applications/A.app/Contents/MacOS/A"), hitAt("Documents"),
                 hitAt("/usr/local/../bin/X"), hitAt("/Applications/B.app/Contents/MacOS/B")};
    file.signatures = {{"/Applications/A.app", SignInfo{false, "A"}},
                       {"//usr/bin/X", SignInfo{true, "Software Signing"}}};

    dropUncleanPaths(file);

    EXPECT_EQ(file.date, 42);
    EXPECT_EQ(file.roots, (std::vector<std::string>{"/Applications"}));
    ASSERT_EQ(file.hits.size(), 2u);
    EXPECT_EQ(file.hits[0].path, "/Applications/A.app/Contents/MacOS/A");
    EXPECT_EQ(file.hits[1].path, "/Applications/B.app/Contents/MacOS/B");
    EXPECT_EQ(file.signatures, (SignatureMap{{"/Applications/A.app", SignInfo{false, "A"}}}));
}

}  // namespace
}  // namespace morvane
