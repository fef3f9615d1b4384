#include <gtest/gtest.h>

#include <filesystem>

#include "cli/ScanProcess.hpp"
#include "support/FailingThreads.hpp"
#include "support/InfoPlist.hpp"
#include "view/ContentViewFixture.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// morvane-scan --leftovers --cache proposes what the window proposes from the same cache, with
// the program's own folders: the user's under a temporary home, the system's read where they are.
class ContentViewLeftoverPreviewTest : public ::testing::Test {
  protected:
    test::TempDir home;
    std::string cacheFile = home / "data/Morvane/last-scan.json";
    test::ManualMainQueue queue;
    test::InMemoryPreferences preferences;
    NotificationCenter notifications;
    UnavailableAuthenticator noPrompt;
    test::RecordingRunner adminRunner;
    PosixProcessRunner processes;
    PlistBundleInfo bundleInfo;
    test::RecordingClipboard clipboard;
    test::ScriptedFolderPicker folderPicker;
    ApplicationFolders installed{ApplicationFolders::standardFolders(home.path()), bundleInfo};
    // Without threads the recorded bundles are indexed and the leftovers found at once.
    test::FailingThreads noThreads{0};

    std::string app(const std::string& relative, const std::string& identifier) {
        home.write(relative + "/Contents/Info.plist",
                   test::xmlInfoPlist({{"CFBundleIdentifier", identifier}}));
        home.write(relative + "/Contents/MacOS/main", "x");
        return home / relative;
    }
    void writeCache(const std::vector<std::string>& roots) {
        ScanFile file;
        file.version = currentCacheVersion;
        for (const auto& root : roots) {
            BinaryHit hit;
            hit.path = root + "/Contents/MacOS/main";
            hit.archs = {"x86_64"};
            hit.size = 1;
            file.hits.push_back(std::move(hit));
        }
        home.write("data/Morvane/last-scan.json", encodeScanFile(file));
    }

    std::vector<Leftover> windowLeftovers(const std::string& root) {
        ScannerSettings scanner;
        scanner.cacheFile = cacheFile;
        scanner.startThread = noThreads.starter();
        ContentViewSettings settings{std::move(scanner),
                                     home.path(),
                                     {home.path(), std::nullopt, home.makeDir("tmp")},
                                     {},
                                     LeftoverFolders{home.path()},
                                     noThreads.starter()};
        ContentView view(
            ContentViewServices{queue, preferences, notifications, noPrompt, adminRunner, processes,
                                bundleInfo, clipboard, folderPicker, &installed},
            std::move(settings));
        view.setSelection({root});
        view.removeSelected();
        view.deleteSheetAppeared();
        queue.drain();  // the search is done and its result posted
        EXPECT_FALSE(view.searchingLeftovers());
        return view.leftovers();
    }
    std::string previewCsv(const std::string& root) const {
        const auto run = test::runScan(test::ScanLaunch{
            .args = {"--leftovers", "--cache", root},
            .environment = {{"HOME", home.path().string()}, {"XDG_DATA_HOME", home / "data"}}});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    }
    static std::string csv(const std::vector<Leftover>& leftovers) {
        std::string out = "path,on,system,fuzzy\n";
        const auto flag = [](bool on) { return on ? "true" : "false"; };
        for (const auto& l : leftovers)
            out += "\"" + l.path + "\"," + flag(l.on) + "," + flag(l.system) + "," + flag(l.fuzzy) +
                   "\n";
        return out;
    }
};

TEST_F(ContentViewLeftoverPreviewTest, GivenTheSameCacheWeShouldProposeWhatTheWindowProposes) {
    const std::string editor = app("Old/Editor.app", "com.example.editor");
    // Longer identifiers: recorded and staying, recorded and gone since, installed and not
    // recorded.
    const std::string helper = app("Elsewhere/Helper.app", "com.example.editor.helper");
    const std::string gone = app("Elsewhere/Gone.app", "com.example.editor.gone");
    app("Applications/Suite/Tools/Tools.app", "com.example.editor.tools");
    writeCache({editor, helper, gone});
    fs::remove_all(gone);

    const std::string agents = "Library/LaunchAgents/com.example.editor";
    const std::string preferences = home.write("Library/Preferences/com.example.editor.plist", "");
    const std::string caches = home.makeDir("Library/Caches/com.example.editor");
    const std::string ownAgent = home.write(agents + ".plist", "");
    const std::string goneAgent = home.write(agents + ".gone.plist", "");
    home.write(agents + ".helper.agent.plist", "");
    home.write(agents + ".tools.plist", "");
    const std::string support = home.makeDir("Library/Application Support/Editor");

    const auto window = windowLeftovers(editor);
    std::vector<Leftover> expected = {{preferences, false, false, true},
                                      {caches, false, false, true},
                                      {support, true, false, false}};
    // The two agents come in the order the folder lists them.
    for (const auto& entry : fs::directory_iterator(home / "Library/LaunchAgents"))
        if (entry.path() == ownAgent || entry.path() == goneAgent)
            expected.insert(expected.end() - 1, {entry.path().string(), false, false, true});
    EXPECT_EQ(window, expected);
    EXPECT_EQ(previewCsv(editor), csv(window));
}

}  // namespace
}  // namespace morvane
