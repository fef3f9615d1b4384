// The sheets' cost on the main thread, in the real window on Qt's offscreen platform:
//   - opening the inspector of a bundle of 5,000 recorded files (50,000 hits in all), against
//     opening it for a bundle of 50 files;
//   - appending a chunk of reinstall output to a log box that already shows 10 MB, against
//     appending it to one that shows 1 KB.
// Each figure is the main thread's processor time (CLOCK_THREAD_CPUTIME_ID) from the request
// until the window is idle again, its redraws included; the longest single event dispatch is
// shown beside it.
//
//   morvane_sheets_bench --work FOLDER

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "MainThreadSlices.hpp"
#include "platform/PkexecRunner.hpp"
#include "platform/PosixProcessRunner.hpp"
#include "scan/ScanFile.hpp"
#include "ui/QtClipboard.hpp"
#include "ui/QtFolderPicker.hpp"
#include "ui/QtMainQueue.hpp"
#include "ui/QtPreferences.hpp"
#include "view/ContentView.hpp"
#include "window/MainWindow.hpp"

namespace fs = std::filesystem;

namespace morvane::bench {
namespace {

constexpr std::size_t largeBundle = 5'000;
constexpr std::size_t smallBundle = 50;
constexpr std::size_t otherHits = 45'000;
constexpr std::size_t largeLog = 10'000'000;
constexpr std::size_t smallLog = 1'000;
constexpr std::size_t chunkBytes = 4'096;  // what one read of the pipe usually brings
constexpr int appends = 20;
constexpr int opens = 5;
constexpr double targetMs = 50.0;
constexpr int settleMs = 200;
constexpr int windowWidth = 1400;
constexpr int windowHeight = 800;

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

// A bundle with frameworks, plug-ins and helpers; every third file Intel-only, some paths long
// enough to wrap.
void addBundle(std::vector<BinaryHit>& hits, const std::string& root, std::size_t files) {
    for (std::size_t i = 0; i < files; ++i) {
        const std::string n = std::to_string(i);
        std::string path;
        switch (i % 4) {
            case 0:
                path = "/Contents/Frameworks/Kit" + n + ".framework/Versions/A/Kit" + n;
                break;
            case 1:
                path = "/Contents/PlugIns/Filter" + n + ".bundle/Contents/MacOS/Filter";
                break;
            case 2:
                path = "/Contents/Helpers/helper-" + n;
                break;
            default:
                path = "/Contents/Resources/Deeply/Nested/Support/Files/For/Version/" + n +
                       std::string(80, 'x') + "/Contents/Library/LoginItems/Agent.app/agent";
        }
        hits.push_back(
            hit(root + path, i % 3 == 0 ? ArchNames{"x86_64"} : ArchNames{"arm64", "x86_64"}));
    }
}

std::string logText(std::size_t bytes) {
    std::string text;
    text.reserve(bytes + 128);
    for (std::size_t line = 0; text.size() < bytes; ++line)
        text += "==> Installing dependency " + std::to_string(line) +
                ": /opt/homebrew/Cellar/example/1.2.3/lib/libexample.dylib (42 files, 1.1MB)\n";
    text.resize(bytes);
    return text;
}

struct Result {
    std::string phase;
    double totalMs;    // the main thread's processor time from request to idle
    double longestMs;  // the longest single dispatch within it
};

class Bench {
  public:
    Bench(SlicedApplication& app, const std::string& work) : app_(app), work_(work) {
        fs::create_directories(work_ + "/home");
        ScanFile file;
        file.version = currentCacheVersion;
        addBundle(file.hits, large_, largeBundle);
        addBundle(file.hits, small_, smallBundle);
        for (std::size_t i = 0; i < otherHits; ++i)
            file.hits.push_back(hit("/Applications/Other" + std::to_string(i % 900) +
                                        ".app/Contents/MacOS/bin" + std::to_string(i),
                                    {"x86_64"}));
        file.hits.push_back(hit(keg_, {"x86_64"}));
        const std::string cache = work_ + "/last-scan.json";
        std::ofstream(cache, std::ios::binary) << encodeScanFile(file);

        ScannerSettings scanner;
        scanner.cacheFile = cache;
        const std::string home = work_ + "/home";
        ContentViewSettings settings{
            std::move(scanner), home, {home, std::nullopt, work_}, {}, {home}};
        preferences_->setBool(acceptedDisclaimerKey, true);
        auto view = std::make_unique<ContentView>(
            ContentViewServices{mainQueue_, *preferences_, notifications_, authenticator_,
                                privilegedRunner_, processes_, bundleInfo_, clipboard_,
                                folderPicker_},
            std::move(settings));
        window_ = std::make_unique<MainWindow>(std::move(view),
                                               MainWindowPorts{reveal_, savePicker_, [] {}});
        window_->resize(windowWidth, windowHeight);
        window_->show();
        // The cache is decoded off the main thread; the rows arrive whole when it is done.
        while (window_->view().scanner().groups().empty()) settle();
    }

    // The main thread's work for one request dispatched as an event, until idle again.
    Result measure(const std::string& phase, const std::function<void()>& action) {
        settle();
        app_.slices().reset();
        const long long start = threadCpuNs();
        QTimer::singleShot(0, window_.get(), action);
        settle();
        // The settling loop's own idle wake-ups are part of the figure; they cost microseconds.
        return {phase, ms(threadCpuNs() - start), app_.slices().longestMs()};
    }

    Result openInspector(const std::string& root) {
        std::vector<Result> runs;
        for (int i = 0; i < opens; ++i) {
            runs.push_back(measure("", [this, root] { view().inspect(groupOf(root)); }));
            view().closeInspector();
            settle();
        }
        return median(std::to_string(root == large_ ? largeBundle : smallBundle) +
                          "-file bundle: inspector opens",
                      runs);
    }

    Result appendToLog(std::size_t shownBytes) {
        view().reinstall(groupOf(keg_));
        view().replaceLog(logText(shownBytes));
        settle();
        const std::string chunk = logText(chunkBytes);
        std::vector<Result> runs;
        for (int i = 0; i < appends; ++i)
            runs.push_back(measure("", [this, &chunk] { view().appendToLog(chunk); }));
        view().closeReinstallSheet();
        settle();
        return median("4 KiB appended to a log of " +
                          (shownBytes >= 1'000'000 ? std::to_string(shownBytes / 1'000'000) + " MB"
                                                   : std::to_string(shownBytes / 1'000) + " KB"),
                      runs);
    }

  private:
    static double ms(long long ns) { return static_cast<double>(ns) / 1e6; }

    static Result median(std::string phase, std::vector<Result> runs) {
        std::sort(runs.begin(), runs.end(),
                  [](const Result& a, const Result& b) { return a.totalMs < b.totalMs; });
        Result middle = runs[runs.size() / 2];
        middle.phase = std::move(phase);
        return middle;
    }

    ContentView& view() { return window_->view(); }

    const BundleGroup& groupOf(const std::string& root) {
        for (const auto& group : view().scanner().groups())
            if (group.root == root) return group;
        std::cerr << "morvane_sheets_bench: no row " << root << "\n";
        std::exit(1);
    }

    static void settle() {
        QEventLoop loop;
        QTimer::singleShot(settleMs, &loop, &QEventLoop::quit);
        loop.exec();
    }

    SlicedApplication& app_;
    std::string work_;
    std::string large_ = "/Applications/Large.app";
    std::string small_ = "/Applications/Small.app";
    std::string keg_ = "/usr/local/Cellar/example/1.2.3/bin/example";
    QtMainQueue mainQueue_;
    std::unique_ptr<QtPreferences> preferences_ =
        QtPreferences::atFile(QString::fromStdString(work_ + "/preferences.ini"));
    NotificationCenter notifications_;
    UnavailableAuthenticator authenticator_;
    PkexecRunner privilegedRunner_;
    PosixProcessRunner processes_;
    PlistBundleInfo bundleInfo_;
    QtClipboard clipboard_;
    QtFolderPicker folderPicker_;
    UnusedReveal reveal_;
    UnusedSavePicker savePicker_;
    std::unique_ptr<MainWindow> window_;

  public:
    const std::string& large() const { return large_; }
    const std::string& small() const { return small_; }
};

void print(const Result& result, bool judged) {
    std::cout << std::left << std::setw(52) << result.phase << std::right << std::fixed
              << std::setprecision(1) << std::setw(10) << result.totalMs << std::setw(12)
              << result.longestMs << "  "
              << (!judged                      ? "-"
                  : result.totalMs <= targetMs ? "met (<= 50 ms)"
                                               : "NOT met (<= 50 ms)")
              << "\n";
}

void printRatio(const std::string& name, const Result& a, const Result& b) {
    std::cout << "  " << name << ": " << std::fixed << std::setprecision(2) << a.totalMs / b.totalMs
              << "\n";
}

int run(SlicedApplication& app, const std::string& work) {
    Bench bench(app, work);
    const Result largeOpen = bench.openInspector(bench.large());
    const Result smallOpen = bench.openInspector(bench.small());
    const Result largeAppend = bench.appendToLog(largeLog);
    const Result smallAppend = bench.appendToLog(smallLog);

    std::cout << std::left << std::setw(52) << "phase (median)" << std::right << std::setw(10)
              << "cpu ms" << std::setw(12) << "longest ms"
              << "  target\n";
    print(largeOpen, true);
    print(smallOpen, false);
    print(largeAppend, true);
    print(smallAppend, false);
    std::cout << "ratios (processor time):\n";
    printRatio("inspector, 5,000 files ÷ 50 files", largeOpen, smallOpen);
    printRatio("append, 10 MB shown ÷ 1 KB shown", largeAppend, smallAppend);
    return 0;
}

}  // namespace
}  // namespace morvane::bench

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc != 3 || std::string(argv[1]) != "--work") {
        std::cerr << "usage: morvane_sheets_bench --work FOLDER\n";
        return 2;
    }
    morvane::bench::SlicedApplication app(argc, argv);
    return morvane::bench::run(app, argv[2]);
}
