// Pictures of every sheet in its telling state, over the real main window: the states a run of
// the program on this machine cannot reach by itself (a native Homebrew, system-wide leftovers)
// are set up in a temporary folder with a fake brew and a folder standing for /Library.
//
//   morvane_sheet_pictures --out FOLDER --icon APPLICATION-ICON
#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QPainter>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "platform/PkexecRunner.hpp"
#include "platform/PosixProcessRunner.hpp"
#include "scan/ScanFile.hpp"
#include "sheets/SheetPresenter.hpp"
#include "support/ExecutableScript.hpp"
#include "support/FolderTrash.hpp"
#include "support/InMemoryPreferences.hpp"
#include "support/TempDir.hpp"
#include "ui/QtClipboard.hpp"
#include "ui/QtFolderPicker.hpp"
#include "ui/QtMainQueue.hpp"
#include "view/ContentView.hpp"
#include "window/MainWindow.hpp"

namespace fs = std::filesystem;

namespace morvane::pictures {
namespace {

constexpr int windowWidth = 1400;
constexpr int windowHeight = 760;
constexpr int settleMs = 250;
constexpr int runTimeoutMs = 10'000;
constexpr const char* identifier = "com.forgelabs.pixelforge";

class IdentifiedBundles final : public BundleInfo {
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

class UnusedReveal final : public Reveal {
  public:
    void reveal(const std::string&, FailureHandler) override {}
};

class UnusedSavePicker final : public SaveLocationPicker {
  public:
    std::optional<std::string> chooseCsvFile(const std::string&) override { return std::nullopt; }
    std::optional<std::string> chooseBrewfile(const std::string&) override { return std::nullopt; }
};

BinaryHit hit(std::string path, ArchNames archs) {
    BinaryHit h;
    h.path = std::move(path);
    h.archs = std::move(archs);
    h.size = 4096;
    return h;
}

void settle(int milliseconds = settleMs) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

class Pictures {
  public:
    Pictures(std::string out, const QString& icon) : out_(std::move(out)) {
        QApplication::setWindowIcon(QIcon(icon));
        prepareFiles();
        ScannerSettings scanner;
        scanner.cacheFile = dir_ / "cache/last-scan.json";
        scanner.trash = &trash_;
        ContentViewSettings settings{std::move(scanner),
                                     home_,
                                     {home_, std::nullopt, dir_.makeDir("tmp")},
                                     {dir_ / "opt/homebrew/bin/brew", dir_ / "usr/bin/arch"},
                                     {home_, dir_ / "Library"}};
        auto view = std::make_unique<ContentView>(
            ContentViewServices{mainQueue_, preferences_, notifications_, authenticator_,
                                privilegedRunner_, processes_, bundleInfo_, clipboard_,
                                folderPicker_},
            std::move(settings));
        window_ = std::make_unique<MainWindow>(std::move(view),
                                               MainWindowPorts{reveal_, savePicker_, [] {}});
        window_->resize(windowWidth, windowHeight);
        window_->show();
        settle();
    }

    int run() {
        shoot("14-sheet-disclaimer", sheets().disclaimer());
        view().acceptDisclaimer();
        settle();

        view().inspect(groupOf(studioMixer_));
        shoot("08-sheet-inspector", sheets().inspector());
        view().closeInspector();
        settle();

        view().setSelection({pixelForge_, wget_});
        view().removeSelected();
        shoot("09-sheet-delete", sheets().deleteConfirm());
        view().cancelDeleteConfirm();
        settle();

        view().reinstall(groupOf(wget_));
        view().runReinstall();
        if (!waitFor([this] { return view().updateLog().find("Pouring") != std::string::npos; }))
            return fail("the fake brew printed nothing");
        shoot("10-sheet-reinstall-running", sheets().reinstall());
        dir_.write("go", "");
        if (!waitFor([this] { return !view().updating(); }))
            return fail("the fake brew did not end");
        shoot("11-sheet-reinstall-done", sheets().reinstall());
        view().closeReinstallSheet();
        settle();

        notifications_.post(showHelpNotification);
        shoot("12-sheet-help", sheets().help());
        view().closeHelp();
        settle();

        notifications_.post(showAboutNotification);
        shoot("13-sheet-about", sheets().about());
        return failures_ == 0 ? 0 : 1;
    }

  private:
    void prepareFiles() {
        ScanFile file;
        file.version = currentCacheVersion;
        const auto add = [&](const std::string& path, ArchNames archs) {
            dir_.write(path.substr(dir_.path().string().size() + 1), "x");
            file.hits.push_back(hit(path, std::move(archs)));
        };
        add(pixelForge_ + "/Contents/MacOS/Pixel Forge", {"x86_64"});
        add(pixelForge_ + "/Contents/Frameworks/Render.framework/Versions/A/Render", {"x86_64"});
        add(pixelForge_ + "/Contents/Frameworks/Sparkle.framework/Versions/B/Sparkle", {"x86_64"});
        add(pixelForge_ + "/Contents/PlugIns/Export.bundle/Contents/MacOS/Export",
            {"i386", "x86_64"});
        add(studioMixer_ + "/Contents/Helpers/crash-reporter", {"arm64"});
        add(studioMixer_ + "/Contents/MacOS/Studio Mixer", {"arm64", "x86_64"});
        add(studioMixer_ + "/Contents/PlugIns/Legacy.bundle/Contents/MacOS/Legacy", {"x86_64"});
        add(studioMixer_ + "/Contents/Frameworks/Audio.framework/Versions/A/Audio", {"arm64"});
        add(pixelForge_ +
                "/Contents/Library/LoginItems/Pixel Forge Helper.app/Contents/MacOS/"
                "Pixel Forge Helper",
            {"x86_64"});
        add(pixelForge_ + "/Contents/Resources/legacy/ppc-converter", {"ppc"});
        add(wget_, {"x86_64"});
        dir_.write("cache/last-scan.json", encodeScanFile(file));

        bundleInfo_.identifiers[pixelForge_] = identifier;
        const std::string id = identifier;
        dir_.write("home/Library/Preferences/" + id + ".plist", "x");
        dir_.makeDir("home/Library/Caches/" + id);
        dir_.makeDir("home/Library/Saved Application State/" + id + ".savedState");
        dir_.write("Library/LaunchDaemons/" + id + ".updater.plist", "x");
        dir_.write("Library/PrivilegedHelperTools/" + id + ".helper", "x");
        dir_.makeDir("home/Library/Application Support/Pixel Forge");
        dir_.makeDir("home/Library/Logs/Pixel Forge");

        test::writeExecutableScript(dir_, "usr/bin/arch", "shift\nexec \"$@\"\n");
        test::writeExecutableScript(
            dir_, "opt/homebrew/bin/brew",
            "echo '==> Fetching downloads for: wget'\n"
            "echo '==> Reinstalling wget'\n"
            "echo '==> Pouring wget--1.24.5.arm64_sonoma.bottle.tar.gz'\n"
            "while [ ! -e '" +
                (dir_ / "go") +
                "' ]; do sleep 0.05; done\n"
                "echo '/opt/homebrew/Cellar/wget/1.24.5: 92 files, 4.5MB'\n");
    }

    void shoot(const std::string& name, QWidget* sheet) {
        settle();
        if (!sheet) {
            fail("no sheet for " + name);
            return;
        }
        // The sheet hangs from the top of its window, as sheets do.
        QImage picture = window_->grab().toImage();
        const QImage sheetImage = sheet->grab().toImage();
        QPainter painter(&picture);
        const int left = (picture.width() - sheetImage.width()) / 2;
        const int top = window_->centralWidget()->geometry().top();
        painter.fillRect(QRect(left - 1, top, sheetImage.width() + 2, sheetImage.height() + 1),
                         QColor(0, 0, 0, 90));
        painter.drawImage(left, top, sheetImage);
        painter.end();
        const std::string path = out_ + "/" + name + ".png";
        if (!picture.save(QString::fromStdString(path)))
            fail("cannot write " + path);
        else
            std::cout << "wrote " << path << "\n";
    }

    bool waitFor(const std::function<bool()>& done) {
        for (int waited = 0; waited < runTimeoutMs && !done(); waited += 50) settle(50);
        return done();
    }

    int fail(const std::string& message) {
        std::cerr << "morvane_sheet_pictures: " << message << "\n";
        ++failures_;
        return 1;
    }

    ContentView& view() { return window_->view(); }
    SheetPresenter& sheets() { return window_->sheets(); }
    const BundleGroup& groupOf(const std::string& root) {
        for (const auto& group : view().scanner().groups())
            if (group.root == root) return group;
        throw std::runtime_error("no row " + root);
    }

    std::string out_;
    test::TempDir dir_;
    std::string home_ = dir_ / "home";
    std::string pixelForge_ = dir_ / "home/Applications/Pixel Forge.app";
    std::string studioMixer_ = dir_ / "home/Applications/Studio Mixer.app";
    std::string wget_ = dir_ / "usr/local/Cellar/wget/1.21.4/bin/wget";
    test::FolderTrash trash_{dir_.path() / "Trash"};
    QtMainQueue mainQueue_;
    test::InMemoryPreferences preferences_;
    NotificationCenter notifications_;
    UnavailableAuthenticator authenticator_;
    PkexecRunner privilegedRunner_;
    PosixProcessRunner processes_;
    IdentifiedBundles bundleInfo_;
    QtClipboard clipboard_;
    QtFolderPicker folderPicker_;
    UnusedReveal reveal_;
    UnusedSavePicker savePicker_;
    std::unique_ptr<MainWindow> window_;
    int failures_ = 0;
};

}  // namespace
}  // namespace morvane::pictures

int main(int argc, char** argv) {
    if (argc != 5 || std::string(argv[1]) != "--out" || std::string(argv[3]) != "--icon") {
        std::cerr << "usage: morvane_sheet_pictures --out FOLDER --icon APPLICATION-ICON\n";
        return 2;
    }
    QApplication app(argc, argv);
    morvane::pictures::Pictures pictures(argv[2], QString::fromLocal8Bit(argv[4]));
    return pictures.run();
}
