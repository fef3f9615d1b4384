#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "removal/MoveFailureAlert.hpp"
#include "window/WindowFixture.hpp"

namespace morvane::test {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace morvane::test
