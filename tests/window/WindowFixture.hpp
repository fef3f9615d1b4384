#pragma once

#include <QApplication>
#include <QTest>
#include <cstdint>
#include <set>
#include <string>

#include "scan/Walk.hpp"
#include "sheets/SheetPresenter.hpp"
#include "support/TempDir.hpp"
#include "view/ContentViewFixture.hpp"
#include "window/MainWindow.hpp"

namespace morvane::test {

// Records what it is asked to show; `failure`, when set, is reported for every request.
class RecordingReveal final : public Reveal {
  public:
    void reveal(const std::string& path, FailureHandler failed) override {
        paths.push_back(path);
        if (failure) failed(*failure);
    }
    std::vector<std::string> paths;
    std::optional<RevealFailure> failure;
};

class ScriptedSavePicker final : public SaveLocationPicker {
  public:
    [[nodiscard]] std::optional<std::string> chooseCsvFile(const std::string& fileName) override {
        proposed.push_back(fileName);
        return answer;
    }
    [[nodiscard]] std::optional<std::string> chooseBrewfile(const std::string& fileName) override {
        return chooseCsvFile(fileName);
    }
    std::optional<std::string> answer;
    std::vector<std::string> proposed;
};

// The real main window over the rows of ContentViewFixture and a few more, one per cell state:
//   ppc      a PowerPC tool                     purple CPU text
//   blank    a file whose hit has no CPU names  "—"
//   dated    an application created 2021-03-04
//   loose    a Homebrew tool without a formula  no reinstall control
class WindowFixture : public ContentViewFixture {
  protected:
    std::string ppc = dir / "Applications/Old Tools/ppctool";
    std::string blank = dir / "Applications/Odd/blank";
    std::string dated = dir / "Applications/Dated.app";
    std::string loose = dir / "opt/homebrew/bin/loose";
    // 2021-03-04 12:00 UTC in seconds since the reference date.
    static constexpr double datedCreation = 636552000.0;

    RecordingReveal reveal;
    ScriptedSavePicker savePicker;
    int quits = 0;

    void SetUp() override {
        ContentViewFixture::SetUp();
        // Accepted, so no disclaimer sheet holds the window's keys and clicks.
        preferences.setBool(acceptedDisclaimerKey, true);
        ScanFile file = *decodeScanFile(contentOf(cacheFile));
        file.hits.push_back(hit(ppc, {"ppc"}));
        file.hits.push_back(hit(blank, {}));
        BinaryHit datedHit = hit(dated + "/Contents/MacOS/Dated", {"x86_64"});
        datedHit.ctime = datedCreation;
        datedHit.mtime = datedCreation;
        file.hits.push_back(datedHit);
        file.hits.push_back(hit(loose, {"x86_64"}));
        dir.write(relative(cacheFile), encodeScanFile(file));
    }

    [[nodiscard]] std::unique_ptr<MainWindow> makeWindow() {
        auto window = std::make_unique<MainWindow>(
            makeView(), MainWindowPorts{reveal, savePicker, [this] { ++quits; }});
        window->show();
        // Window shortcuts (Return, the menus) act only in the active window.
        QApplication::setActiveWindow(window.get());
        return window;
    }

    // Selects one walk batch of x86_64 tools in `folder` and scans it until their rows show, with
    // the scan still under way. The tools' paths.
    std::set<std::string> scanUntilFirstRows(ContentView& view, const std::string& folder) {
        constexpr std::uint32_t x86_64 = 0x01000007;
        std::set<std::string> tools;
        for (std::size_t i = 0; i < batchInterval; ++i)
            tools.insert(dir.write(folder + "/tool-" + std::to_string(i), thinMachO(x86_64)));
        view.setSelection(tools);
        folderPicker.answer = dir / folder;
        view.chooseFolder();
        view.scan();
        while (view.scanner().scanning() && view.scanner().groups().empty())
            queue.runNextWhenPosted();
        EXPECT_TRUE(view.scanner().scanning()) << "the batch came before the end";
        return tools;
    }

    // Wide enough for every control's label and every column at every text size (a window opens
    // at the offscreen screen's width, the minimum).
    static void widen(MainWindow& window) {
        window.resize(wideWindow, window.height());
        QApplication::processEvents();
    }
    static constexpr int wideWindow = 2200;

    // Lets the table take in what the Scanner published: it does so once per turn of the event
    // loop, and the sort keys of many new rows come from a worker. False if it never settled.
    [[nodiscard]] static bool settle(MainWindow& window) {
        const auto& model = window.table().resultsModel();
        QCoreApplication::processEvents();
        return QTest::qWaitFor([&] { return !model.stale() && !model.waitingForKeys(); },
                               settleTimeoutMs);
    }
    static constexpr int settleTimeoutMs = 10'000;

    // The row's index in the table's given column, or an invalid index.
    [[nodiscard]] static QModelIndex indexOf(MainWindow& window, const std::string& root,
                                             ResultsColumn column) {
        const int row = window.table().resultsModel().rowOf(root);
        return row < 0 ? QModelIndex()
                       : window.table().resultsModel().index(row, static_cast<int>(column));
    }

    [[nodiscard]] static std::vector<std::string> shownRoots(MainWindow& window) {
        std::vector<std::string> result;
        auto& model = window.table().resultsModel();
        for (int row = 0; row < model.rowCount(); ++row) result.push_back(model.groupAt(row)->root);
        return result;
    }

    // Clicks the centre of the button a cell draws.
    static void clickButton(MainWindow& window, const QModelIndex& index) {
        ResultsTable& table = window.table();
        const QRect cell = table.visualRect(index);
        const auto& cells = table.resultsModel().cellsAt(index.row());
        const QRect button =
            table.resultsDelegate().buttonRect(cell, resultsColumns[index.column()].column, cells);
        ASSERT_FALSE(button.isEmpty());
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, button.center());
    }
};

}  // namespace morvane::test
