#include <gtest/gtest.h>

#include <QTest>
#include <climits>
#include <optional>
#include <vector>

#include "support/ExecutableScript.hpp"
#include "support/FdTree.hpp"
#include "support/TempDir.hpp"
#include "ui/QtReveal.hpp"

namespace morvane {
namespace {

// No file manager answers here: the session bus named is one that does not exist (each test runs
// in a process of its own, so no earlier connection is reused). Every reveal ends with the
// opener, which records the folder it was given and exits with the status the case asks for.
class QtRevealTest : public ::testing::Test {
  protected:
    QtRevealTest() { qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"); }

    test::TempDir dir;
    std::string item = dir.write("Applications/Caf\xC3\xA9.app/Contents/Info.plist", "x");
    std::string given = dir / "given";

    std::string opener(int status) {
        return test::writeExecutableScript(
            dir, "opener", "printf '%s' \"$1\" > '" + given + "'\nexit " + std::to_string(status));
    }

    // What the reveal reported once the opener had time to end; none when it reported nothing.
    static std::vector<RevealFailure> revealAndWait(QtReveal& reveal, const std::string& path) {
        std::vector<RevealFailure> failures;
        reveal.reveal(path, [&failures](RevealFailure why) { failures.push_back(why); });
        (void)QTest::qWaitFor([&] { return !failures.empty(); }, waitMs);
        return failures;
    }
    static constexpr int waitMs = 5'000;
};

TEST_F(QtRevealTest, GivenAnOpenerThatFailsOrIsMissingWeShouldSayNoFileManagerIsAvailable) {
    const struct {
        const char* name;
        std::optional<int> status;  // none: the opener does not exist
    } cases[] = {{"exits 3", 3}, {"exits 4", 4}, {"missing", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QtReveal reveal(QString::fromStdString(c.status ? opener(*c.status) : dir / "no-opener"));
        EXPECT_EQ(revealAndWait(reveal, item),
                  std::vector<RevealFailure>{RevealFailure::noFileManager});
    }
}

TEST_F(QtRevealTest, GivenAnOpenerThatSucceedsWeShouldHandItTheFolderAndReportNothing) {
    QtReveal reveal(QString::fromStdString(opener(0)));
    std::vector<RevealFailure> failures;
    reveal.reveal(item, [&failures](RevealFailure why) { failures.push_back(why); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(given); }, waitMs));
    // Time for a failure to arrive, had there been one.
    QTest::qWait(100);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(test::contentOf(given), QtReveal::folderUrl(item).toEncoded().toStdString());
}

TEST_F(QtRevealTest, GivenNothingAtThePathWeShouldSayItIsGoneWithoutOpeningAnything) {
    QtReveal reveal(QString::fromStdString(opener(0)));
    std::vector<RevealFailure> failures;
    reveal.reveal(dir / "Applications/Gone.app",
                  [&failures](RevealFailure why) { failures.push_back(why); });
    EXPECT_EQ(failures, std::vector<RevealFailure>{RevealFailure::missing});
    QTest::qWait(100);
    EXPECT_FALSE(std::filesystem::exists(given));
}

// A file manager takes a path, and none this long reaches it: the row says so, or that the item
// has gone, and nothing is opened.
TEST_F(QtRevealTest, GivenAPathPastPathMaxWeShouldSayItIsTooDeepOrGoneWithoutOpeningAnything) {
    const test::FdTempDir deep;
    const std::string deepest =
        test::makeDeepChain(deep.path(), 25, std::string(200, 'd'), "tool", "x", 25);
    ASSERT_GT(deepest.size(), static_cast<std::size_t>(PATH_MAX));
    QtReveal reveal(QString::fromStdString(opener(0)));
    const struct {
        std::string path;
        RevealFailure failure;
    } cases[] = {{deepest + "/tool", RevealFailure::tooDeep},
                 {deepest, RevealFailure::tooDeep},
                 {deepest + "/gone", RevealFailure::missing}};
    for (const auto& c : cases) {
        std::vector<RevealFailure> failures;
        reveal.reveal(c.path, [&failures](RevealFailure why) { failures.push_back(why); });
        EXPECT_EQ(failures, std::vector<RevealFailure>{c.failure});
    }
    QTest::qWait(100);
    EXPECT_FALSE(std::filesystem::exists(given));
}

TEST(RevealFailureText, GivenEachFailureWeShouldNameTheItemAsItsRowDoes) {
    EXPECT_EQ(revealFailureText("/Applications/Pixel Forge.app/", RevealFailure::missing),
              "\u201CPixel Forge.app\u201D is no longer there.");
    EXPECT_EQ(revealFailureText("/usr/local/bin/wget", RevealFailure::noFileManager),
              "Cannot show \u201Cwget\u201D: no file manager is available.");
}

}  // namespace
}  // namespace morvane
