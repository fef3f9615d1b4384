#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "model/RootPath.hpp"

namespace morvane {
namespace {

// Given a root viewing another object's text, we should read that very text for as long as any
// copy lives, after the object's other holders have let go, and compare and hash it as a string.
TEST(RootPath, GivenAViewWeShouldKeepItsOwnerAndReadItsText) {
    auto owner = std::make_shared<const std::string>("/Applications/Foo.app/Contents/MacOS/Foo");
    const std::string_view text = std::string_view(*owner).substr(0, 21);
    std::weak_ptr<const std::string> watched = owner;
    RootPath copy;
    {
        const RootPath root = RootPath::within(owner, text);
        owner.reset();
        EXPECT_EQ(root.data(), text.data());
        copy = root;
    }
    ASSERT_FALSE(watched.expired());
    EXPECT_EQ(copy, "/Applications/Foo.app");
    EXPECT_EQ(copy.data(), text.data());
    EXPECT_EQ(std::hash<RootPath>{}(copy), std::hash<std::string>{}("/Applications/Foo.app"));
    copy = RootPath();
    EXPECT_TRUE(watched.expired());
}

// Given roots made from strings, we should own the text, share it among copies, compare with
// every kind of text and order as strings do; a root moved away from is empty.
TEST(RootPath, GivenOwnedTextWeShouldReadLikeAString) {
    std::string source = "/usr/local/bin/tool";
    const RootPath root = source;
    source.assign("changed");
    EXPECT_EQ(root, "/usr/local/bin/tool");
    EXPECT_EQ(root, std::string("/usr/local/bin/tool"));
    EXPECT_EQ(root, std::string_view("/usr/local/bin/tool"));
    EXPECT_EQ("/usr/local/bin/tool", root);
    EXPECT_NE(root, "/usr/local/bin");
    EXPECT_EQ(root.str(), "/usr/local/bin/tool");
    EXPECT_TRUE(root.starts_with("/usr/"));
    EXPECT_TRUE(root.ends_with("/tool"));
    EXPECT_LT(RootPath("/a"), RootPath("/b"));
    EXPECT_LT(RootPath("/a"), RootPath("/a/b"));
    const RootPath copy = root;
    EXPECT_EQ(copy.data(), root.data());
    std::ostringstream shown;
    shown << root;
    EXPECT_EQ(shown.str(), "/usr/local/bin/tool");

    RootPath moved = root;
    const RootPath taken = std::move(moved);
    EXPECT_EQ(taken, root);
    EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved, "");
    EXPECT_TRUE(RootPath().empty());
}

TEST(RootPath, GivenASetOfStringsWeShouldFindRootsThroughOneKey) {
    const std::set<std::string> roots = {"/a", "/Applications/Foo.app"};
    std::string key;
    EXPECT_TRUE(containsRoot(roots, RootPath("/Applications/Foo.app"), key));
    EXPECT_FALSE(containsRoot(roots, RootPath("/Applications"), key));
    EXPECT_TRUE(containsRoot(roots, RootPath("/a"), key));
    EXPECT_FALSE(containsRoot(roots, RootPath(), key));
}

}  // namespace
}  // namespace morvane
