/*
 * Checks string functions that work on paths as text, with one table of cases for each rule.
 * oldKegPath cuts a path down to the formula folder below Cellar, isOldIntelKeg judges a keg by
 * its prefix, and lexicallyNormalized folds dots and repeated slashes. The tests create none of
 * the paths they name.
 */
#include <gtest/gtest.h>

#include "homebrew/LexicalPath.hpp"
#include "homebrew/OldKeg.hpp"

namespace morvane {
namespace {

TEST(OldKeg, GivenARootWeShouldNameTheWholeFormulaFolder) {
    struct Case {
        const char* root;
        std::optional<std::string> keg;
    };
    // The formula is the component after the first "Cellar", matched with its case, so
    // /a/Cellar/x/Cellar/y gives /a/Cellar/x. Extra slashes are skipped, and a Cellar with nothing
    // after it has no keg.
    const Case cases[] = {
        {"/usr/local/Cellar/wget/1.21.4/bin/wget", "/usr/local/Cellar/wget"},
        {"/usr/local/Cellar/wget", "/usr/local/Cellar/wget"},
        {"/usr/local/Cellar//wget/1.0", "/usr/local/Cellar/wget"},
        {"/usr/local/Cellar/", std::nullopt},
        {"/usr/local/Cellar//", std::nullopt},
        {"/usr/local/cellar/wget/1.0", std::nullopt},
        {"/usr/local/bin/wget", std::nullopt},
        {"/a/Cellar/x/Cellar/y", "/a/Cellar/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(oldKegPath(c.root), c.keg) << c.root;
}

TEST(OldKeg, GivenAKegInTheNativePrefixWeShouldNotCallItTheOldCopy) {
    EXPECT_TRUE(isOldIntelKeg("/usr/local/Cellar/wget"));
    EXPECT_FALSE(isOldIntelKeg("/opt/homebrew/Cellar/wget"));
}

TEST(LexicalPath, GivenPathsWeShouldNormaliseThemWithoutTheFileSystem) {
    struct Case {
        const char* path;
        const char* normal;
    };
    // At the root a surplus ".." vanishes, but a relative path keeps it: in a/../../b the first
    // ".." cancels a and the second stays, giving ../b.
    const Case cases[] = {
        {"/usr/local/bin/../Cellar/wget/1.21.4/bin/wget", "/usr/local/Cellar/wget/1.21.4/bin/wget"},
        {"/usr/local/opt/../Cellar/wget/1.21.4", "/usr/local/Cellar/wget/1.21.4"},
        {"/usr/local/share/man/man1/../../../Cellar/wget/1/share/man/man1/wget.1",
         "/usr/local/Cellar/wget/1/share/man/man1/wget.1"},
        {"//usr///local/./bin/", "/usr/local/bin"},
        {"/../..", "/"},
        {"/", "/"},
        {"a/../../b", "../b"},
        {"./", "."},
    };
    for (const auto& c : cases) EXPECT_EQ(lexicallyNormalized(c.path), c.normal) << c.path;
}

}  // namespace
}  // namespace morvane
