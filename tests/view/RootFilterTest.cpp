#include <gtest/gtest.h>

#include <string>

#include "view/RootFilter.hpp"

namespace morvane {
namespace {

std::string root(int i) { return "/Applications/Tool " + std::to_string(i) + ".app"; }

// Given roots added across the filter's growths, every one of them must be held, and of as many
// roots never added only a few may be: it spares the lookup of a new root, never loses a known one.
TEST(RootFilter, HoldsEveryRootAddedAndFewOthers) {
    for (const int added : {0, 1, 255, 256, 257, 20'000}) {
        RootFilter filter;
        for (int i = 0; i < added; ++i) filter.add(root(i));
        for (int i = 0; i < added; ++i) ASSERT_TRUE(filter.mayHold(root(i))) << added << " " << i;
        int others = 0;
        for (int i = added; i < added + 20'000; ++i) others += filter.mayHold(root(i)) ? 1 : 0;
        EXPECT_LE(others, 20'000 / 40) << added;
    }
}

// Given a filter cleared, it must hold none of the roots added before, and take new ones.
TEST(RootFilter, HoldsNothingOnceCleared) {
    RootFilter filter;
    for (int i = 0; i < 1000; ++i) filter.add(root(i));
    filter.clear();
    for (int i = 0; i < 1000; ++i) EXPECT_FALSE(filter.mayHold(root(i))) << i;
    filter.add(root(7));
    EXPECT_TRUE(filter.mayHold(root(7)));
}

}  // namespace
}  // namespace morvane
