#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "export/CsvText.hpp"
#include "window/WindowFixture.hpp"

namespace morvane::test {
namespace {

using CsvExportTest = WindowFixture;

TEST_F(CsvExportTest, GivenAChosenFileWeShouldWriteTheRowsThereReplacingWhatWasThere) {
    auto window = makeWindow();
    const std::string target = dir.write("out/morvane-binaries.csv", "old");
    savePicker.answer = target;
    QTest::mouseClick(&window->toolbar().exportButton(), Qt::LeftButton);
    EXPECT_EQ(savePicker.proposed, std::vector<std::string>{"morvane-binaries.csv"});
    const Scanner& scanner = window->view().scanner();
    EXPECT_EQ(contentOf(target), csvText(scanner.groups(), scanner.signatures()));
    EXPECT_EQ(window->view().alert(), std::nullopt);
}

TEST_F(CsvExportTest, GivenACancelledDialogWeShouldWriteNothing) {
    auto window = makeWindow();
    const std::string folder = dir.makeDir("out");
    window->exportCsv();
    EXPECT_EQ(savePicker.proposed.size(), 1U);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(window->view().alert(), std::nullopt);
}

TEST_F(CsvExportTest, GivenAFailedWriteWeShouldKeepTheOldFileAndShowAnAlertNamingIt) {
    auto window = makeWindow();
    // A folder where the file should go cannot be replaced by it.
    const std::string target = dir.makeDir("out/morvane-binaries.csv");
    dir.write("out/morvane-binaries.csv/kept", "kept");
    savePicker.answer = target;
    window->exportCsv();
    EXPECT_EQ(contentOf(target + "/kept"), "kept");
    ASSERT_TRUE(window->view().alert());
    EXPECT_NE(window->view().alert()->find(target), std::string::npos);

    QMessageBox* alert = window->alertBox();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text().toStdString(), *window->view().alert());
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().front()->text(), "OK");
    alert->buttons().front()->click();
    EXPECT_EQ(window->view().alert(), std::nullopt);

    savePicker.answer = dir / "missing/folder/morvane-binaries.csv";
    window->exportCsv();
    ASSERT_TRUE(window->view().alert());
    EXPECT_NE(window->view().alert()->find("missing/folder/morvane-binaries.csv"),
              std::string::npos);
}

}  // namespace
}  // namespace morvane::test
