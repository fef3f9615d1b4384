#include <gtest/gtest.h>

#include "removal/MoveFailureAlert.hpp"

namespace morvane {
namespace {

TEST(MoveFailureAlert, GivenAFailedItemWeShouldNameItByItsLastComponentAndEndWithOnePeriod) {
    struct Case {
        const char* path;
        const char* reason;
        const char* line;
    };
    const Case cases[] = {
        {"/Applications/Alpha.app", "No such file or directory",
         "\u201cAlpha.app\u201d was not moved: No such file or directory."},
        {"/Applications/Beta.app/", "Permission denied.",
         "\u201cBeta.app\u201d was not moved: Permission denied."},
        {"tool", "Read-only file system", "\u201ctool\u201d was not moved: Read-only file system."},
    };
    for (const auto& c : cases) EXPECT_EQ(notMovedLine(c.path, c.reason), c.line) << c.path;
    EXPECT_EQ(
        changedSinceScanLine("/Applications/Alpha.app"),
        "\u201cAlpha.app\u201d changed since the scan and was not moved. Scan again to see it "
        "as it is now.");
}

TEST(MoveFailureAlert, GivenManyFailuresWeShouldShowFiveLinesAndCountTheRest) {
    EXPECT_EQ(moveFailureAlert({}), std::nullopt);
    EXPECT_EQ(moveFailureAlert({"one"}), "one");
    EXPECT_EQ(moveFailureAlert({"1", "2", "3", "4", "5"}), "1\n2\n3\n4\n5");
    EXPECT_EQ(moveFailureAlert({"1", "2", "3", "4", "5", "6", "7"}), "1\n2\n3\n4\n5\nand 2 more");
}

}  // namespace
}  // namespace morvane
