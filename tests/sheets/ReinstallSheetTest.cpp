#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <filesystem>

#include "sheets/SheetFixture.hpp"
#include "support/ExecutableScript.hpp"
#include "widgets/ElidedLabel.hpp"
#include "widgets/Spinner.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

class ReinstallSheetTest : public test::SheetFixture {
  protected:
    std::string keg = dir / "usr/local/Cellar/wget";
    std::string go = dir / "go";

    void SetUp() override {
        SheetFixture::SetUp();
        test::writeExecutableScript(dir, "usr/bin/arch",
                                    "[ \"$1\" = -arm64 ] || exit 99\nshift\nexec \"$@\"\n");
    }

    // A brew that prints, then waits until the test lets it finish.
    void fakeBrew(int status) {
        test::writeExecutableScript(dir, "opt/homebrew/bin/brew",
                                    "echo \"==> Pouring $2\"\nwhile [ ! -e '" + go +
                                        "' ]; do sleep 0.01; done\nexit " + std::to_string(status) +
                                        "\n");
    }

    ReinstallSheet& openSheet(const BundleGroup& group) {
        view->reinstall(group);
        EXPECT_NE(presenter->reinstall(), nullptr);
        return *presenter->reinstall();
    }

    void finishRun() {
        dir.write("go", "");
        while (view->updating()) queue.runNextWhenPosted();
        queue.drain();
    }

    static BundleGroup homebrewGroup(std::string root) {
        BundleGroup group;
        group.root = std::move(root);
        group.fix = Fix::homebrew;
        return group;
    }
};

TEST_F(ReinstallSheetTest, GivenARunWeShouldDisableRunWhileItLastsAndThenOfferTheOldKeg) {
    fakeBrew(0);
    openWindow();
    ReinstallSheet& sheet = openSheet(groupOf(*view, wget));
    EXPECT_EQ(sheet.windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet.formula().text(), "wget");
    EXPECT_EQ(sheet.command().text(), "arch -arm64 /opt/homebrew/bin/brew reinstall wget");
    EXPECT_FALSE(sheet.log().isVisible()) << "no log yet";
    EXPECT_FALSE(sheet.removalSection().isVisible());
    EXPECT_FALSE(sheet.spinner().isVisible());
    EXPECT_FALSE(sheet.running().isVisible());
    EXPECT_TRUE(sheet.runButton().isEnabled());

    press(sheet, Qt::Key_Return);
    ASSERT_TRUE(view->updating());
    EXPECT_FALSE(sheet.runButton().isEnabled());
    EXPECT_TRUE(sheet.closeButton().isEnabled());
    EXPECT_TRUE(sheet.spinner().isVisible());
    EXPECT_EQ(sheet.running().text(), "Running\u2026");
    EXPECT_TRUE(sheet.running().isVisible());
    EXPECT_TRUE(sheet.log().isVisible());
    press(sheet, Qt::Key_Return);  // Run is disabled: nothing starts

    finishRun();
    EXPECT_TRUE(sheet.runButton().isEnabled());
    EXPECT_FALSE(sheet.spinner().isVisible());
    EXPECT_FALSE(sheet.running().isVisible());
    EXPECT_EQ(sheet.log().toPlainText().toStdString(), view->updateLog());
    EXPECT_EQ(view->updateLog(),
              "$ arch -arm64 brew reinstall wget\n==> Pouring wget\n"
              "\nFinished. Exit code 0.");
    EXPECT_TRUE(sheet.removalSection().isVisible());
    ASSERT_NE(sheet.kegLabel(), nullptr);
    EXPECT_EQ(sheet.kegLabel()->text().toStdString(), keg);

    click(sheet.trashButton());
    while (!view->updateLog().ends_with("You can close this.")) queue.runNextWhenPosted();
    EXPECT_FALSE(fs::exists(keg));
    EXPECT_EQ(sheet.log().toPlainText().toStdString(), view->updateLog());
    EXPECT_TRUE(view->updateLog().ends_with("You can close this."));
    EXPECT_TRUE(sheet.removalSection().isVisible()) << "the section stays";

    click(sheet.closeButton());
    EXPECT_EQ(presenter->reinstall(), nullptr);
    EXPECT_EQ(view->updateLog(), "");
}

TEST_F(ReinstallSheetTest, GivenAFailedRunWeShouldShowNoRemovalSection) {
    fakeBrew(1);
    openWindow();
    ReinstallSheet& sheet = openSheet(groupOf(*view, wget));
    click(sheet.runButton());
    finishRun();
    EXPECT_TRUE(view->updateLog().ends_with("Finished. Exit code 1."));
    EXPECT_FALSE(sheet.removalSection().isVisible());
    EXPECT_TRUE(sheet.runButton().isEnabled());
}

TEST_F(ReinstallSheetTest, GivenReinstalledRootsWeShouldOfferTheRemovalOnlyForTheSheetsOwnOldKeg) {
    struct Case {
        std::string root;
        std::string reinstalled;
        bool offered;
    };
    // Reinstalled roots stay marked for the whole run, so every case has a root of its own.
    const std::string curl = dir / "usr/local/Cellar/curl/8.5.0/bin/curl";
    const std::string jq = dir / "usr/local/Cellar/jq/1.7.1/bin/jq";
    const Case cases[] = {
        {jq, wget, false},
        {curl, curl, true},
        {"/opt/homebrew/Cellar/wget/1.24.5/bin/wget", "/opt/homebrew/Cellar/wget/1.24.5/bin/wget",
         false},  // the native keg is the fresh build, which the removal refuses
        {dir / "usr/local/bin/loose", dir / "usr/local/bin/loose", false},  // in no keg
    };
    openWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        ReinstallSheet& sheet = openSheet(homebrewGroup(c.root));
        EXPECT_FALSE(sheet.removalSection().isVisible());
        view->markUpdated(c.reinstalled);
        EXPECT_EQ(sheet.removalSection().isVisible(), c.offered);
        view->closeReinstallSheet();
        settle();
    }
}

TEST_F(ReinstallSheetTest, GivenLogChangesWeShouldShowTheLogExactlyAndNeverScrollByItself) {
    openWindow();
    ReinstallSheet& sheet = openSheet(groupOf(*view, wget));
    std::string lines;
    for (int i = 0; i < 400; ++i) lines += "line " + std::to_string(i) + "\n";
    view->replaceLog(lines);
    QApplication::processEvents();
    QScrollBar& scroll = *sheet.log().verticalScrollBar();
    ASSERT_GT(scroll.maximum(), 0);
    EXPECT_EQ(scroll.value(), 0);

    view->appendToLog("more\n");
    QApplication::processEvents();
    EXPECT_EQ(scroll.value(), 0);
    scroll.setValue(scroll.maximum() / 2);
    const int middle = scroll.value();
    view->appendToLog("and more\n");
    QApplication::processEvents();
    EXPECT_EQ(scroll.value(), middle);
    EXPECT_EQ(sheet.log().toPlainText().toStdString(), lines + "more\nand more\n");

    // A replacement, even one that is longer, is shown instead of the old text, not after it.
    view->replaceLog(std::string(brewMissingMessage) + " (again)");
    EXPECT_EQ(sheet.log().toPlainText().toStdString(),
              std::string(brewMissingMessage) + " (again)");
    view->replaceLog("");
    EXPECT_FALSE(sheet.log().isVisible());
    EXPECT_EQ(sheet.log().toPlainText(), "");
}

}  // namespace
}  // namespace morvane
