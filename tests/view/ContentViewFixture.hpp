#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/PosixProcessRunner.hpp"
#include "scan/ScanFile.hpp"
#include "support/FolderTrash.hpp"
#include "support/InMemoryPreferences.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/TempDir.hpp"
#include "view/ContentView.hpp"

namespace morvane::test {

// The Scanner's bundle index reads it on its own thread: fill it in before makeView.
class FakeBundleInfo final : public BundleInfo {
  public:
    [[nodiscard]] std::optional<BundleKeys> keys(const std::string& bundlePath) const override {
        const auto it = identifiers.find(bundlePath);
        if (it == identifiers.end()) return std::nullopt;
        BundleKeys keys;
        keys.bundleIdentifier = it->second;
        return keys;
    }
    std::map<std::string, std::string> identifiers;
};

class RecordingClipboard final : public Clipboard {
  public:
    void setText(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class ScriptedFolderPicker final : public FolderPicker {
  public:
    [[nodiscard]] std::optional<std::string> chooseFolder() override { return answer; }
    std::optional<std::string> answer;
};

// Reads what the cleanup script would move instead of asking for administrator rights.
class RecordingRunner final : public PrivilegedRunner {
  public:
    [[nodiscard]] ChildOutcome runScript(const std::string& scriptPath) override {
        std::ifstream in(scriptPath);
        scripts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return {std::nullopt, status};
    }
    int status = 0;
    std::vector<std::string> scripts;
};

// A window over real files in a temporary folder: the Scanner starts from a scan cache written
// there, with the rows below, and moves to a folder Trash inside it.
//   alpha  an application                     deletable
//   beta   an application signed by Apple     never deletable
//   uni    an application with an arm64 build fix keep
//   wget   a Homebrew tool in an Intel Cellar deletable, reinstallable
//   kext   a driver under /System              protected
class ContentViewFixture : public ::testing::Test {
  protected:
    TempDir dir;
    std::string alpha = dir / "Applications/Alpha.app";
    std::string beta = dir / "Applications/Beta.app";
    std::string uni = dir / "Applications/Uni.app";
    std::string wget = dir / "usr/local/Cellar/wget/1.21.4/bin/wget";
    std::string kext = "/System/Library/Extensions/Old.kext";
    std::string home = dir / "home";
    std::string cacheFile = dir / "cache/last-scan.json";

    FolderTrash trash{dir.path() / "Trash"};
    Trash* trashUsed = &trash;  // the Trash the window's Scanner moves to
    ManualMainQueue queue;
    InMemoryPreferences preferences;
    NotificationCenter notifications;
    UnavailableAuthenticator noPrompt;
    Authenticator* authenticator = &noPrompt;
    RecordingRunner adminRunner;
    PrivilegedRunner* adminRunnerUsed = &adminRunner;
    // The freedesktop.org data folder whose Trash the administrator step fills; none: home's
    // Mac Trash.
    std::optional<std::string> adminDataHome;
    std::unique_ptr<PosixProcessRunner> processes = std::make_unique<PosixProcessRunner>();
    FakeBundleInfo bundleInfo;
    RecordingClipboard clipboard;
    ScriptedFolderPicker folderPicker;
    SignInfoLookup signInfoLookup;
    ThreadStarter leftoverThreads = startSystemThread;
    ReinstallSettings reinstallSettings{dir / "opt/homebrew/bin/brew", dir / "usr/bin/arch"};
    HomebrewPrefixes homebrewPrefixes{dir / "usr/local", dir / "opt/homebrew"};

    void SetUp() override {
        ScanFile file;
        file.version = currentCacheVersion;
        file.hits = {hit(alpha + "/Contents/MacOS/Alpha", {"x86_64"}),
                     hit(beta + "/Contents/MacOS/Beta", {"x86_64"}),
                     hit(uni + "/Contents/MacOS/Uni", {"arm64", "x86_64"}),
                     hit(uni + "/Contents/Helpers/tool", {"x86_64"}),
                     hit(wget, {"x86_64"}),
                     hit(kext + "/Contents/MacOS/Old", {"i386"})};
        file.signatures = {{beta, SignInfo{true, "Software Signing"}}};
        for (const auto& h : file.hits)
            if (!h.path.starts_with("/System/")) dir.write(relative(h.path), "x");
        dir.write(relative(cacheFile), encodeScanFile(file));
    }

    [[nodiscard]] std::unique_ptr<ContentView> makeView(
        std::optional<MigrationInputs> migration = std::nullopt) {
        ScannerSettings scanner{.cacheFile = cacheFile,
                                .migration = std::move(migration),
                                .walkThreads = 1,
                                .trash = trashUsed,
                                .signInfoLookup = signInfoLookup,
                                .reportProblem = {}};
        AdminCleanupSettings admin{home, std::nullopt, dir.makeDir("tmp"), adminDataHome};
        ContentViewSettings settings{std::move(scanner),
                                     home,
                                     std::move(admin),
                                     reinstallSettings,
                                     {home, dir / "SystemLibrary"},
                                     leftoverThreads,
                                     homebrewPrefixes};
        return std::make_unique<ContentView>(
            ContentViewServices{queue, preferences, notifications, *authenticator, *adminRunnerUsed,
                                *processes, bundleInfo, clipboard, folderPicker},
            std::move(settings));
    }

    [[nodiscard]] static BinaryHit hit(std::string path, ArchNames archs) {
        BinaryHit h;
        h.path = std::move(path);
        h.archs = std::move(archs);
        h.size = 1;
        return h;
    }

    [[nodiscard]] std::string relative(const std::string& path) const {
        return path.substr(dir.path().string().size() + 1);
    }

    [[nodiscard]] static const BundleGroup& groupOf(const ContentView& view,
                                                    const std::string& root) {
        for (const auto& group : view.scanner().groups())
            if (group.root == root) return group;
        throw std::runtime_error("no row " + root);
    }

    [[nodiscard]] static std::vector<std::string> roots(const std::vector<BundleGroup>& groups) {
        std::vector<std::string> result;
        for (const auto& group : groups) result.push_back(group.root);
        return result;
    }
};

}  // namespace morvane::test
