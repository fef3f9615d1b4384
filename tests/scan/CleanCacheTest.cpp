/*
 * Writes scan files holding unclean paths to a temporary folder, reads them back and compares the
 * result with a filtered copy of the same data. A small file spells out the kinds of unclean path
 * by hand, and a large one spreads them over long lists. The expected values come from
 * isCleanAbsolutePath, so the small file is also checked against literal results at the end.
 */
#include <gtest/gtest.h>

#include "model/CleanPath.hpp"
#include "scan/CacheLocation.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

BinaryHit hitAt(std::string path) {
    BinaryHit hit;
    hit.path = std::move(path);
    hit.archs = {"x86_64"};
    return hit;
}

ScanFile smallFile() {
    ScanFile file;
    file.version = currentCacheVersion;
    file.date = 42;
    // Only the first root is clean: the second is relative and the third ends in a slash.
    file.roots = {"/Applications", "Documents", "/Users/me/"};
    file.hits = {hitAt("/Applications/A.app/Contents/MacOS/A"), hitAt("Documents"),
                 hitAt("/usr/local/../bin/X"), hitAt("/Applications/B.app/Contents/MacOS/B")};
    file.signatures = {{"/Applications/A.app", SignInfo{false, "A"}},
                       {"//usr/bin/X", SignInfo{true, "Software Signing"}}};
    return file;
}

// Enough hits and signature entries for several runs of each, a few of them unclean anywhere.
ScanFile largeFile() {
    ScanFile file;
    file.version = currentCacheVersion;
    file.roots = {"/r"};
    for (int i = 0; i < 30'000; ++i) {
        // The three divisors put unclean entries at different places in hits and signatures: 11
        // gives both "/r/11/../x", 13 makes only the hit relative ("r/13"), and 17 ends only the
        // signature's key in a slash ("/r/17/").
        const std::string name = "/r/" + std::to_string(i) + (i % 11 == 0 ? "/../x" : "");
        file.hits.push_back(hitAt(i % 13 == 0 ? name.substr(1) : name));
        file.signatures[i % 17 == 0 ? name + "/" : name] = SignInfo{i % 2 == 0, "V"};
    }
    return file;
}

// Takes the file by value, so the caller's copy keeps its unclean entries; erasing leaves the
// remaining hits and roots in their order.
ScanFile withCleanPathsOnly(ScanFile file) {
    std::erase_if(file.hits, [](const BinaryHit& hit) { return !isCleanAbsolutePath(hit.path); });
    std::erase_if(file.roots, [](const std::string& root) { return !isCleanAbsolutePath(root); });
    std::erase_if(file.signatures,
                  [](const auto& entry) { return !isCleanAbsolutePath(entry.first); });
    return file;
}

// Given a cache with unclean paths, reading it on any number of threads should drop them and
// keep the rest in order.
TEST(CleanCacheTest, GivenUncleanPathsWeShouldDropThemAndKeepTheRestInOrder) {
    const test::TempDir folder;
    const ScanFile small = smallFile();
    const struct {
        const char* what;
        ScanFile file;
    } cases[] = {{"small", small}, {"large", largeFile()}};
    for (const auto& c : cases) {
        const std::string path =
            folder.write(std::string(c.what) + ".json", encodeScanFile(c.file));
        const ScanFile expected = withCleanPathsOnly(c.file);
        // Without something to drop, the comparisons below would pass even for a reader that
        // filters nothing.
        ASSERT_GT(c.file.hits.size(), expected.hits.size()) << c.what;
        ASSERT_GT(c.file.signatures.size(), expected.signatures.size()) << c.what;
        for (const unsigned threads : {1u, 8u}) {
            const auto read = readCacheFile(path, threads);
            ASSERT_TRUE(read) << c.what << ", " << threads << " threads";
            EXPECT_EQ(read->date, c.file.date);
            EXPECT_EQ(read->roots, expected.roots) << c.what << ", " << threads << " threads";
            EXPECT_EQ(read->hits, expected.hits) << c.what << ", " << threads << " threads";
            EXPECT_EQ(read->signatures, expected.signatures)
                << c.what << ", " << threads << " threads";
        }
    }
    // These literals do not depend on isCleanAbsolutePath, so a mistake there cannot hide by
    // changing the expected values too.
    const auto read = readCacheFile(folder / "small.json");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->roots, (std::vector<std::string>{"/Applications"}));
    EXPECT_EQ(read->signatures, (SignatureMap{{"/Applications/A.app", SignInfo{false, "A"}}}));
}

}  // namespace
}  // namespace morvane
