/*
 * Checks ArchNames as an ordered list of strings: reading, comparing, copying and searching. The
 * tables mix known architecture names with other text and go past sixteen names, since the list
 * has to behave the same in all these cases. Expected values are plain vectors of strings, and
 * lists are mostly built from them through namesOf, one push_back at a time.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "model/ArchNames.hpp"

namespace morvane {
namespace {

ArchNames namesOf(const std::vector<std::string>& names) {
    ArchNames archs;
    for (const auto& name : names) archs.push_back(name);
    return archs;
}

std::vector<std::string> repeated(const std::string& name, std::size_t count) {
    return std::vector<std::string>(count, name);
}

std::vector<std::string> followedBy(std::vector<std::string> names, const std::string& last) {
    names.push_back(last);
    return names;
}

// Given lists of known names, other names, repeats and more names than one word holds, we should
// read back every name in its place, by iteration and by index.
TEST(ArchNames, GivenAnyListWeShouldReadItsNamesInOrder) {
    // The rows with sixteen and seventeen names sit on both sides of what one word holds. Names
    // must come back exactly as given: X86_64 is not turned into the known x86_64, repeats stay,
    // and an empty name still counts, so the last row has size 2.
    const struct {
        const char* what;
        std::vector<std::string> names;
    } cases[] = {
        {"none", {}},
        {"one known", {"x86_64"}},
        {"known, not sorted", {"x86_64", "arm64", "i386"}},
        {"every known name", {"arm", "arm64", "i386", "ppc", "ppc64", "x86_64"}},
        {"repeats", {"ppc", "ppc", "x86_64", "ppc"}},
        {"another name among known ones", {"x86_64", "cpu(13)", "arm64"}},
        {"another name first", {"cpu(4294967295)", "i386"}},
        {"a name differing only in case", {"X86_64"}},
        {"sixteen known names", repeated("arm64", 16)},
        {"seventeen known names", repeated("ppc64", 17)},
        {"another name after sixteen known ones", followedBy(repeated("i386", 16), "cpu(7)")},
        {"an empty name", {"x86_64", ""}},
    };
    for (const auto& c : cases) {
        const ArchNames archs = namesOf(c.names);
        EXPECT_EQ(std::vector<std::string>(archs.begin(), archs.end()), c.names) << c.what;
        // Stops the test on a wrong size, because the loop below would otherwise index past the
        // end of the list.
        ASSERT_EQ(archs.size(), c.names.size()) << c.what;
        EXPECT_EQ(archs.empty(), c.names.empty()) << c.what;
        for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(archs[i], c.names[i]) << c.what;
    }
}

// Given two lists, we should find them equal exactly when they hold the same names in the same
// order, however each was built.
TEST(ArchNames, GivenTwoListsWeShouldCompareThemNameByName) {
    const struct {
        const char* what;
        std::vector<std::string> a;
        std::vector<std::string> b;
        bool equal;
    } cases[] = {
        {"same known names", {"i386", "x86_64"}, {"i386", "x86_64"}, true},
        {"same other names", {"cpu(13)", "x86_64"}, {"cpu(13)", "x86_64"}, true},
        {"order", {"i386", "x86_64"}, {"x86_64", "i386"}, false},
        {"a repeat", {"x86_64"}, {"x86_64", "x86_64"}, false},
        {"one name", {"x86_64"}, {"arm64"}, false},
        {"other names", {"cpu(13)"}, {"cpu(14)"}, false},
        {"a known and another name", {"x86_64"}, {"cpu(7)"}, false},
        {"none and one", {}, {"arm"}, false},
        {"sixteen and seventeen", repeated("arm", 16), repeated("arm", 17), false},
        {"seventeen each", repeated("arm", 17), repeated("arm", 17), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(namesOf(c.a) == namesOf(c.b), c.equal) << c.what;
        // Compared the other way round too, so the answer cannot depend on which side holds the
        // unknown name or the longer list.
        EXPECT_EQ(namesOf(c.b) == namesOf(c.a), c.equal) << c.what;
    }
    // The one comparison between a list built from braces and one built with push_back.
    EXPECT_EQ((ArchNames{"x86_64", "cpu(13)"}), namesOf({"x86_64", "cpu(13)"}));
}

TEST(ArchNames, GivenACopyWeShouldChangeItWithoutChangingTheOriginal) {
    // One list has only known names and the other starts with an unknown one, so copying is tested
    // for both kinds.
    for (const ArchNames& original : {ArchNames{"x86_64"}, ArchNames{"cpu(13)", "arm64"}}) {
        ArchNames copy = original;
        ArchNames assigned;
        assigned = original;
        EXPECT_EQ(copy, original);
        EXPECT_EQ(assigned, original);
        // A separate snapshot in plain strings; comparing the original with a copy would miss a
        // change that reached both.
        const auto before = std::vector<std::string>(original.begin(), original.end());
        // The copy gains a known name and the assigned list an unknown one, which turns the
        // all-known list into a mixed one without touching the original.
        copy.push_back("ppc");
        assigned.push_back("cpu(99)");
        EXPECT_EQ(std::vector<std::string>(original.begin(), original.end()), before);
        EXPECT_EQ(copy.size(), before.size() + 1);
        EXPECT_EQ(assigned[before.size()], "cpu(99)");
    }
}

TEST(ArchNames, GivenANameWeShouldTellWhetherTheListHoldsIt) {
    // Only whole names count as held: x86 is a mere prefix of x86_64, and ppc does not stand for
    // ppc64. An empty list does not hold the empty name either.
    const ArchNames packed{"i386", "x86_64"};
    const ArchNames spelled{"cpu(13)", "ppc"};
    EXPECT_TRUE(packed.contains("x86_64"));
    EXPECT_FALSE(packed.contains("arm64"));
    EXPECT_FALSE(packed.contains("x86"));
    EXPECT_TRUE(spelled.contains("ppc"));
    EXPECT_TRUE(spelled.contains("cpu(13)"));
    EXPECT_FALSE(spelled.contains("ppc64"));
    EXPECT_FALSE(ArchNames{}.contains(""));
}

}  // namespace
}  // namespace morvane
