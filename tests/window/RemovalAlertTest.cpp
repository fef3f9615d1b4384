#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QMessageBox>
#include <QTest>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "platform/FolderAccess.hpp"
#include "removal/MoveFailureAlert.hpp"
#include "support/FdTree.hpp"
#include "window/WindowFixture.hpp"

namespace morvane::test {
namespace {

namespace fs = std::filesystem;

// A Trash that, like the Finder's, takes items only by their path.
class PathOnlyTrash final : public Trash {
  public:
    explicit PathOnlyTrash(fs::path folder) : folder_(std::move(folder)) {}
    [[nodiscard]] std::optional<TrashFailure> moveItemToTrash(const ItemInFolder& item) override {
        if (auto refusal = refusalByPath(item)) return refusal;
        if (std::rename(item.path().c_str(), (folder_ / item.name()).c_str()) != 0)
            return TrashFailure{std::strerror(errno)};
        return std::nullopt;
    }

  private:
    fs::path folder_;
};

// A removal whose moves fail, from the toolbar to the window's alert.
class RemovalAlertTest : public WindowFixture {
  protected:
    // Four more deletable tools, on disk as the scan saw them.
    std::vector<std::string> tools;

    void SetUp() override {
        WindowFixture::SetUp();
        ScanFile file = *decodeScanFile(contentOf(cacheFile));
        for (int i = 1; i <= 4; ++i) {
            tools.push_back(dir.write("usr/local/bin/tool-" + std::to_string(i), "x"));
            file.hits.push_back(hit(tools.back(), {"x86_64"}));
        }
        dir.write(relative(cacheFile), encodeScanFile(file));
    }

    // The Trash takes nothing: its folder is a file.
    void breakTrash() {
        fs::remove_all(trash.folder());
        dir.write("Trash", "x");
    }

    // Removes the rows as the user does and returns the alert the window then shows.
    std::string alertAfterRemoving(MainWindow& window, const std::set<std::string>& rows) {
        window.view().setSelection(rows);
        QTest::mouseClick(&window.toolbar().removalButton(), Qt::LeftButton);
        while (window.view().searchingLeftovers()) queue.runNextWhenPosted();
        DeleteConfirmSheet* sheet = window.sheets().deleteConfirm();
        EXPECT_NE(sheet, nullptr);
        if (!sheet) return {};
        QTest::mouseClick(&sheet->moveButton(), Qt::LeftButton);
        while (window.view().removing()) queue.runNextWhenPosted();
        const QMessageBox* box = window.alertBox();
        return box ? box->text().toStdString() : std::string();
    }

    static std::string notMoved(const std::string& root) {
        return notMovedLine(root, std::strerror(ENOTDIR));
    }
};

TEST_F(RemovalAlertTest, GivenOneItemThatDidNotMoveWeShouldNameItAndWhyInTheAlert) {
    breakTrash();
    auto window = makeWindow();
    EXPECT_EQ(alertAfterRemoving(*window, {alpha}),
              "\u201CAlpha.app\u201D was not moved: " + std::string(std::strerror(ENOTDIR)) + ".");
    EXPECT_TRUE(fs::exists(alpha));
}

TEST_F(RemovalAlertTest, GivenManyItemsThatDidNotMoveWeShouldNameFiveAndCountTheRest) {
    breakTrash();
    auto window = makeWindow();
    std::set<std::string> rows(tools.begin(), tools.end());
    rows.insert({alpha, wget});
    window->view().setSelection(rows);
    std::vector<std::string> lines;  // in the order the rows are removed
    for (const BundleGroup& group : window->view().deletableSelection())
        lines.push_back(notMoved(group.root));
    ASSERT_EQ(lines.size(), 6U);
    std::string expected = lines[0];
    for (std::size_t i = 1; i < 5; ++i) expected += "\n" + lines[i];
    expected += "\nand 1 more";
    EXPECT_EQ(alertAfterRemoving(*window, rows), expected);
}

// A row whose path is longer than PATH_MAX moves through its folder; a Trash that takes only
// paths cannot take it, and the alert says so in the row's own name.
TEST_F(RemovalAlertTest, GivenARowNestedPastPathMaxWeShouldMoveItOrSayItIsTooDeep) {
    constexpr int depth = 25;
    const std::string deep = dir.makeDir("deep");
    struct ChainRemoval {
        std::string folder;
        ~ChainRemoval() {
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            (void)removeTreeAt(fd, std::string(200, 'd'));
            ::close(fd);
        }
    } removal{deep};
    const std::string tool =
        makeDeepChain(deep, depth, std::string(200, 'd'), "tool", thinMachO(0x01000007), depth) +
        "/tool";
    ASSERT_GT(tool.size(), static_cast<std::size_t>(PATH_MAX));
    ScanFile file = *decodeScanFile(contentOf(cacheFile));
    file.hits.push_back(hit(tool, {"x86_64"}));
    dir.write(relative(cacheFile), encodeScanFile(file));

    PathOnlyTrash pathOnly(trash.folder());
    trashUsed = &pathOnly;
    auto window = makeWindow();
    EXPECT_EQ(alertAfterRemoving(*window, {tool}),
              "\u201Ctool\u201D is nested too deep to be moved.");
    EXPECT_EQ(deepPathKind(tool), DeepPathKind::regularFile);
    window.reset();

    trashUsed = &trash;
    window = makeWindow();
    EXPECT_EQ(alertAfterRemoving(*window, {tool}), "");
    EXPECT_EQ(deepPathKind(tool), DeepPathKind::missing);
    EXPECT_EQ(contentOf(trash.folder() / "tool"), thinMachO(0x01000007));
}

}  // namespace
}  // namespace morvane::test
