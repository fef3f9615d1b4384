#include <gtest/gtest.h>

#include "homebrew/BrewMigration.hpp"
#include "window/BrewPlanExport.hpp"
#include "window/WindowFixture.hpp"

namespace morvane::test {
namespace {

// The fixture's Intel prefix holds the wget keg of its rows, without a receipt.
using BrewPlanExportTest = WindowFixture;

TEST_F(BrewPlanExportTest, GivenAChosenFileWeShouldWriteThePlanThereReplacingWhatWasThere) {
    auto window = makeWindow();
    ASSERT_TRUE(window->view().canExportBrewPlan());
    const std::string target = dir.write("out/Brewfile", "old");
    savePicker.answer = target;
    window->exportBrewPlan();
    EXPECT_EQ(savePicker.proposed, std::vector<std::string>{"Brewfile"});
    EXPECT_EQ(contentOf(target),
              "# Not planned: wget 1.21.4, whose INSTALL_RECEIPT.json is missing\n");
    EXPECT_EQ(window->view().alert(), std::nullopt);
}

TEST_F(BrewPlanExportTest, GivenACancelledDialogOrAFailureWeShouldWriteNothingAndSayWhy) {
    auto window = makeWindow();
    const std::string folder = dir.makeDir("out");
    window->exportBrewPlan();
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(window->view().alert(), std::nullopt);

    // A folder where the file should go cannot be replaced by it.
    const std::string target = dir.makeDir("out/Brewfile");
    dir.write("out/Brewfile/kept", "kept");
    savePicker.answer = target;
    window->exportBrewPlan();
    EXPECT_EQ(contentOf(target + "/kept"), "kept");
    ASSERT_TRUE(window->view().alert());
    EXPECT_TRUE(window->view().alert()->starts_with("The Homebrew plan could not be saved to “" +
                                                    target + "”: "))
        << *window->view().alert();
    ASSERT_NE(window->alertBox(), nullptr);
    window->view().dismissAlert();

    // The prefix went between the menu and the dialog.
    std::filesystem::remove_all(dir / "usr/local");
    savePicker.answer = dir / "out/Plan";
    window->exportBrewPlan();
    EXPECT_FALSE(std::filesystem::exists(dir / "out/Plan"));
    EXPECT_EQ(window->view().alert(), "The Homebrew plan could not be made: “" +
                                          (dir / "usr/local") +
                                          "” cannot be listed: No such file or directory");
}

}  // namespace
}  // namespace morvane::test
