// The results table's cost on the main thread: busy slices (the thread's processor time in one
// outermost event dispatch) and the wall-clock longest gap of a 5 ms timer, for
//   - the batches of a scan that grows the table past 50,000 rows, each with the table's refresh;
//   - a header-click sort by each sortable column and a filter change, over those rows;
//   - the batches of a first scan of the bench tree with "Intel-only" off (with --tree).
// The closing publication of a scan (regroup and cache save) is reported apart, and each batch
// slice is split into the window's refresh (its observers of the groups, and the dispatches in
// which the table takes publications in or the sort keys made for them on its worker) and the rest
// (the Scanner's own work). Runs the real main window on Qt's offscreen platform.
//
//   morvane_table_bench --work FOLDER [--tree TREE] [--json FILE]
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/PkexecRunner.hpp"
#include "platform/PosixProcessRunner.hpp"
#include "ui/QtClipboard.hpp"
#include "ui/QtFolderPicker.hpp"
#include "ui/QtMainQueue.hpp"
#include "ui/QtPreferences.hpp"
#include "ui/QtReveal.hpp"
#include "view/ContentView.hpp"
#include "window/MainWindow.hpp"
#include "window/ResultsColumns.hpp"

namespace fs = std::filesystem;

namespace morvane::bench {
namespace {

constexpr std::size_t tableRows = 52'000;  // one more batch than it takes to pass 50,000 rows
constexpr std::size_t rowsTarget = 50'000;
constexpr double sliceTargetMs = 50.0;
constexpr int timerIntervalMs = 5;
constexpr int settleMs = 300;  // quiet time after an action, so its redraws are counted too
constexpr int windowWidth = 1400;
constexpr int windowHeight = 800;

long long threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Times every outermost event dispatch of the main thread; events sent from inside a dispatch
// belong to it. A dispatch in which `closing` became true is counted apart.
class TimedApplication final : public QApplication {
  public:
    TimedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ == 0) {
            start_ = threadCpuNs();
            windowDispatch_ = std::find(windowReceivers.begin(), windowReceivers.end(), receiver) !=
                              windowReceivers.end();
        }
        const bool handled = QApplication::notify(receiver, event);
        if (--depth_ == 0) {
            const long long slice = threadCpuNs() - start_;
            if (windowDispatch_) windowNs_ += slice;
            if (closing) {
                longestClosingNs = std::max(longestClosingNs, slice);
            } else if (slice > longestNs) {
                longestNs = slice;
                longestWindowShareNs = windowNs_;
            }
            longestWindowNs = std::max(longestWindowNs, windowNs_);
            windowNs_ = 0;
            if (closing) closed = true;
            closing = false;
        }
        return handled;
    }

    // Bracket the window's observers of a groups publication made inside a dispatch.
    void windowStarts() { windowStart_ = threadCpuNs(); }
    void windowEnds() {
        if (depth_ > 0) windowNs_ += threadCpuNs() - windowStart_;
    }

    void reset() {
        longestNs = 0;
        longestWindowShareNs = 0;
        longestWindowNs = 0;
        longestClosingNs = 0;
        closed = false;
    }

    long long longestNs = 0;
    long long longestWindowShareNs = 0;  // the window's refresh within the longest slice
    long long longestWindowNs = 0;       // the longest refresh of the window in one slice
    long long longestClosingNs = 0;
    bool closing = false;  // set by the scan's closing publication during its dispatch
    bool closed = false;   // that dispatch has ended
    // Whose dispatches are the window's refresh as a whole: the table and its model.
    std::vector<const QObject*> windowReceivers;

  private:
    int depth_ = 0;
    bool windowDispatch_ = false;
    long long start_ = 0;
    long long windowStart_ = 0;
    long long windowNs_ = 0;
};

class TimerGaps {
  public:
    TimerGaps() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(timerIntervalMs);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longestNs = std::max(longestNs, sinceTick_.nsecsElapsed());
            sinceTick_.restart();
        });
        timer_.start();
        sinceTick_.start();
    }
    void reset() {
        longestNs = 0;
        sinceTick_.restart();
    }
    qint64 longestNs = 0;

  private:
    QTimer timer_;
    QElapsedTimer sinceTick_;
};

struct Options {
    std::string work;
    std::optional<std::string> tree;
    std::optional<std::string> json;
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--work")
            options.work = argv[i + 1];
        else if (flag == "--tree")
            options.tree = argv[i + 1];
        else if (flag == "--json")
            options.json = argv[i + 1];
        else
            return std::nullopt;
    }
    if (options.work.empty() || argc % 2 == 0) return std::nullopt;
    return options;
}

// One Mach-O header per row, spread over the categories: applications, drivers, frameworks and
// loose tools, each its own row.
void writeTableTree(const fs::path& root, std::size_t rows) {
    // A thin 64-bit x86_64 header (magic, CPU type, subtype, file type), padded.
    const std::string header(
        "\xcf\xfa\xed\xfe\x07\x00\x00\x01\x03\x00\x00\x00\x02\x00\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
        32);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        fs::path file;
        switch (i % 4) {
            case 0:
                file = root / "Applications" / ("App " + n + ".app") / "Contents/MacOS/app";
                break;
            case 1:
                file = root / "Library/Extensions" / ("Driver" + n + ".kext") / "Contents/MacOS/d";
                break;
            case 2:
                file = root / "Library/Frameworks" / ("Kit" + n + ".framework") / "Kit";
                break;
            default:
                file = root / "usr/local/bin" / ("tool-" + n);
                break;
        }
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << header;
    }
}

class UnusedReveal final : public Reveal {
  public:
    void reveal(const std::string&, FailureHandler) override {}
};

class UnusedSavePicker final : public SaveLocationPicker {
  public:
    std::optional<std::string> chooseCsvFile(const std::string&) override { return std::nullopt; }
    std::optional<std::string> chooseBrewfile(const std::string&) override { return std::nullopt; }
};

struct Result {
    std::string phase;
    double sliceMs;
    double gapMs;
    std::size_t rows;
    bool judged;  // held to the 50 ms target
};

class Bench {
  public:
    Bench(TimedApplication& app, const Options& options) : app_(app), options_(options) {
        fs::create_directories(options.work);
        const std::string home = options.work + "/home";
        fs::create_directories(home);
        ScannerSettings scanner;
        scanner.walkThreads = 0;
        ContentViewSettings settings{
            std::move(scanner), home, {home, std::nullopt, options.work}, {}, {home}};
        auto view = std::make_unique<ContentView>(
            ContentViewServices{mainQueue_, preferences_, notifications_, authenticator_,
                                privilegedRunner_, processes_, bundleInfo_, clipboard_,
                                folderPicker_},
            std::move(settings));
        // Told before the window's observer and after it: the time between is the window's.
        view->scanner().addObserver([this](ScannerField field) {
            if (field == ScannerField::groups) app_.windowStarts();
        });
        window_ = std::make_unique<MainWindow>(std::move(view),
                                               MainWindowPorts{reveal_, savePicker_, [] {}});
        app_.windowReceivers = {&window_->table(), &window_->table().resultsModel()};
        window_->resize(windowWidth, windowHeight);
        window_->show();
        window_->view().scanner().addObserver([this](ScannerField field) {
            if (field == ScannerField::groups) app_.windowEnds();
            if (field == ScannerField::scanning && !window_->view().scanner().scanning())
                app_.closing = true;
        });
        settle();
    }

    // Scans `root` and reports the batches and the closing publication apart.
    void scan(const std::string& name, const std::string& root, bool intelOnly) {
        ContentView& view = window_->view();
        view.scanner().setIntelOnly(intelOnly);
        settle();
        measureFrom();
        view.scanner().startScan({root});
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (app_.closed) loop.quit();
        });
        poll.start(timerIntervalMs);
        loop.exec();
        record(name + ": batches and their refreshes", ms(app_.longestNs), true);
        record(name + ": the window's refresh in that batch", ms(app_.longestWindowShareNs), false);
        record(name + ": the Scanner's work in that batch",
               ms(app_.longestNs - app_.longestWindowShareNs), false);
        record(name + ": longest window refresh of a batch", ms(app_.longestWindowNs), false);
        record(name + ": closing publication (regroup, save)", ms(app_.longestClosingNs), false);
        settle();
    }

    // One user action, dispatched as an event, with the redraws it causes.
    void act(const std::string& name, const std::function<void()>& action) {
        settle();
        measureFrom();
        QTimer::singleShot(0, window_.get(), action);
        settle();
        record(name, ms(app_.longestNs), true);
    }

    ContentView& view() { return window_->view(); }
    [[nodiscard]] const std::vector<Result>& results() const { return results_; }

  private:
    static double ms(long long ns) { return static_cast<double>(ns) / 1e6; }

    void measureFrom() {
        app_.reset();
        gaps_.reset();
    }

    void settle() {
        QEventLoop loop;
        QTimer::singleShot(settleMs, &loop, &QEventLoop::quit);
        loop.exec();
    }

    void record(const std::string& phase, double sliceMs, bool judged) {
        results_.push_back({phase, sliceMs, static_cast<double>(gaps_.longestNs) / 1e6,
                            view().scanner().groups().size(), judged});
    }

    TimedApplication& app_;
    Options options_;
    QtMainQueue mainQueue_;
    std::unique_ptr<QtPreferences> preferencesFile_ =
        QtPreferences::atFile(QString::fromStdString(options_.work + "/preferences.ini"));
    Preferences& preferences_ = *preferencesFile_;
    NotificationCenter notifications_;
    UnavailableAuthenticator authenticator_;
    PkexecRunner privilegedRunner_;
    PosixProcessRunner processes_;
    PlistBundleInfo bundleInfo_;
    QtClipboard clipboard_;
    QtFolderPicker folderPicker_;
    UnusedReveal reveal_;
    UnusedSavePicker savePicker_;
    TimerGaps gaps_;
    std::unique_ptr<MainWindow> window_;
    std::vector<Result> results_;
};

void report(const std::vector<Result>& results, const std::optional<std::string>& json) {
    std::cout << std::left << std::setw(72) << "phase" << std::right << std::setw(8) << "rows"
              << std::setw(12) << "slice ms" << std::setw(12) << "gap ms"
              << "  target\n";
    for (const auto& result : results) {
        std::cout << std::left << std::setw(72) << result.phase << std::right << std::setw(8)
                  << result.rows << std::fixed << std::setprecision(1) << std::setw(12)
                  << result.sliceMs << std::setw(12) << result.gapMs << "  "
                  << (!result.judged                    ? "-"
                      : result.sliceMs <= sliceTargetMs ? "met (<= 50 ms)"
                                                        : "NOT met (<= 50 ms)")
                  << "\n";
    }
    if (!json) return;
    std::ofstream out(*json);
    out << "[";
    for (std::size_t i = 0; i < results.size(); ++i)
        out << (i ? "," : "") << "{\"phase\":\"" << results[i].phase
            << "\",\"rows\":" << results[i].rows << ",\"sliceMs\":" << results[i].sliceMs
            << ",\"gapMs\":" << results[i].gapMs << "}";
    out << "]\n";
}

int run(TimedApplication& app, const Options& options) {
    // Made once per work folder, then reused.
    const fs::path tableTree = fs::path(options.work) / ("table-tree-" + std::to_string(tableRows));
    if (!fs::exists(tableTree)) {
        writeTableTree(tableTree.string() + ".partial", tableRows);
        fs::rename(tableTree.string() + ".partial", tableTree);
    }

    Bench bench(app, options);
    bench.scan("scan growing the table to " + std::to_string(tableRows) + " rows",
               tableTree.string(), true);
    if (bench.view().scanner().groups().size() < rowsTarget) {
        std::cerr << "morvane_table_bench: the scan gave only "
                  << bench.view().scanner().groups().size() << " rows\n";
        return 1;
    }
    for (const ColumnSpec& spec : resultsColumns) {
        if (!spec.sortKey) continue;
        const SortColumn key = *spec.sortKey;
        bench.act(std::string("header click: ") + spec.header, [&bench, key] {
            bench.view().setSortOrder(sortOrderAfterClick(bench.view().sortOrder(), key));
        });
    }
    bench.act("filter: category App",
              [&bench] { bench.view().setCategoryFilter(Category::application); });
    bench.act("filter: fix Manual", [&bench] { bench.view().setFixFilter(Fix::manual); });
    bench.act("filter: all categories", [&bench] { bench.view().setCategoryFilter(std::nullopt); });
    bench.act("filter: all fixes", [&bench] { bench.view().setFixFilter(std::nullopt); });
    // The walk follows no link, so the tree is given by its real path, as the folder chooser does.
    if (options.tree)
        bench.scan("first scan of the bench tree, Intel-only off",
                   fs::canonical(*options.tree).string(), false);
    report(bench.results(), options.json);
    return 0;
}

}  // namespace
}  // namespace morvane::bench

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto options = morvane::bench::parseOptions(argc, argv);
    if (!options) {
        std::cerr << "usage: morvane_table_bench --work FOLDER [--tree TREE] [--json FILE]\n";
        return 2;
    }
    morvane::bench::TimedApplication app(argc, argv);
    return morvane::bench::run(app, *options);
}
