#include <gtest/gtest.h>

#include <string_view>

#include "model/CleanPath.hpp"

namespace morvane {
namespace {

TEST(CleanPathTest, GivenPathsWeShouldCallCleanOnlyAbsoluteOnesWithoutEmptyDotOrDotDotParts) {
    struct Case {
        std::string_view path;
        bool clean;
    };
    const Case cases[] = {
        {"/", true},
        {"/Applications/Foo.app", true},
        {"/a/.hidden/..x/x..", true},
        {"", false},
        {"Documents", false},
        {"./Documents", false},
        {"/a/", false},
        {"//usr/bin/x", false},
        {"/usr//bin/x", false},
        {"/usr/./bin/x", false},
        {"/usr/local/../bin/x", false},
        {"/usr/bin/.", false},
        {"/..", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isCleanAbsolutePath(c.path), c.clean) << c.path;
}

}  // namespace
}  // namespace morvane
