// How long a real main window keeps its main thread, phase by phase, through one user's session:
// opening over a 200,000-hit cache, a first scan with "Intel-only" off and its signature run,
// the delete sheet for 100 applications and their removal, the dead-link sweep of an old keg,
// an export, the Intel-only switch and a sort. Runs on Qt's offscreen platform. Every phase must
// have done its work before its figures count; the bench's own checks are not timed.
//
//   morvane_window_bench --tree TREE --work FOLDER [--json FILE]
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MachineLoad.hpp"
#include "MainThreadSlices.hpp"
#include "SyntheticHits.hpp"
#include "model/Classification.hpp"
#include "platform/PkexecRunner.hpp"
#include "platform/PosixProcessRunner.hpp"
#include "platform/WholeFile.hpp"
#include "removal/ApplicationFolders.hpp"
#include "scan/ScanFile.hpp"
#include "signing/MachOSignInfoLookup.hpp"
#include "ui/QtClipboard.hpp"
#include "ui/QtMainQueue.hpp"
#include "ui/QtPreferences.hpp"
#include "ui/QtReveal.hpp"
#include "ui/QtTrash.hpp"
#include "view/ContentView.hpp"
#include "window/MainWindow.hpp"

namespace fs = std::filesystem;

namespace morvane::bench {
namespace {

constexpr std::size_t cachedHits = 200'000;
constexpr int removedApplications = 100;
constexpr int kegLinks = 200;
constexpr const char* kegFormula = "oldtool";
constexpr int pollMs = 20;
constexpr auto phaseTimeout = std::chrono::minutes(5);
// The window's budget on a machine of the development machine's size, with room left for a
// slower one: the longest slice and the longest timer gap of every phase.
constexpr double sliceBudgetMs = 25;
constexpr double gapBudgetMs = 40;

struct Options {
    std::string tree;
    std::string work;
    std::optional<std::string> json;
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--tree")
            options.tree = argv[i + 1];
        else if (flag == "--work")
            options.work = argv[i + 1];
        else if (flag == "--json")
            options.json = argv[i + 1];
        else
            return std::nullopt;
    }
    if (argc % 2 == 0 || options.tree.empty() || options.work.empty()) return std::nullopt;
    return options;
}

void writeFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A thin x86_64 executable's header, as much as the scan reads.
std::string x86Executable() {
    std::string bytes(4096, '\0');
    const std::uint32_t fields[] = {0xFEEDFACF, 0x01000007, 3, 2, 0, 0, 0x200085, 0};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<char>(fields[i] >> (8 * b));
    return bytes;
}

std::string infoPlist(const std::string& identifier, const std::string& executable) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>" +
           identifier + "</string><key>CFBundleExecutable</key><string>" + executable +
           "</string></dict></plist>\n";
}

// The second scan root: the applications to remove, with support files in the home folder, and
// an old keg with links into it. Made afresh for every run, since the run moves it to the Trash.
struct Removables {
    std::string root;
    std::string home;
    std::string kegTool;
};

Removables makeRemovables(const fs::path& base) {
    const fs::path root = base / "removables";
    const fs::path home = base / "home";
    fs::remove_all(root);
    fs::remove_all(home);
    const std::string header = x86Executable();
    for (int i = 0; i < removedApplications; ++i) {
        const std::string name = "Legacy" + std::to_string(i);
        const std::string identifier = "org.bench.legacy" + std::to_string(i);
        const fs::path app = root / "Applications" / (name + ".app");
        writeFile(app / "Contents/MacOS" / name, header);
        writeFile(app / "Contents/Info.plist", infoPlist(identifier, name));
        writeFile(home / "Library/Caches" / identifier / "cache.db", "cache");
        writeFile(home / "Library/Preferences" / (identifier + ".plist"), "prefs");
        writeFile(home / "Library/Application Support" / name / "state", "state");
    }
    const fs::path prefix = root / "usr/local";
    const fs::path kegBin = prefix / "Cellar" / kegFormula / "1.0/bin";
    for (int j = 0; j < kegLinks; ++j) {
        const std::string tool = "tool" + std::to_string(j);
        writeFile(kegBin / tool, header);
        fs::create_directories(prefix / "bin");
        fs::create_symlink(fs::path("../Cellar") / kegFormula / "1.0/bin" / tool,
                           prefix / "bin" / tool);
    }
    fs::create_directories(home / "Applications");
    return {root.string(), home.string(), (kegBin / "tool0").string()};
}

// A cache as a large earlier scan leaves it: every row's signature already known, so opening the
// window starts no lookup.
void writeLargeCache(const std::string& path) {
    ScanFile file;
    file.version = currentCacheVersion;
    file.date = 756432000.5;
    file.roots = {"/Applications", "/Library", "/usr/local"};
    file.hits = syntheticHits(cachedHits);
    for (const auto& hit : file.hits)
        file.signatures.try_emplace(bundleRoot(hit.path).root, SignInfo{false, "Vendor"});
    fs::create_directories(fs::path(path).parent_path());
    if (!writeFileAtomically(path, encodeScanFile(file)))
        throw std::runtime_error("cannot write " + path);
}

class FixedSaveLocation final : public SaveLocationPicker {
  public:
    explicit FixedSaveLocation(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> chooseCsvFile(const std::string&) override { return path_; }
    std::optional<std::string> chooseBrewfile(const std::string&) override { return path_; }

  private:
    std::string path_;
};

class NoFolderPicker final : public FolderPicker {
  public:
    std::optional<std::string> chooseFolder() override { return std::nullopt; }
};

// The application's services, as MorvaneApp wires them, around one window made on demand.
// The slices of the running application, which main makes a SlicedApplication.
SliceRecorder& slices() {
    return static_cast<SlicedApplication*>(QCoreApplication::instance())->slices();
}

class Session {
  public:
    Session(const fs::path& base, Removables removables)
        : removables_(std::move(removables)),
          cacheFile_((base / "data/Morvane/last-scan.json").string()),
          exportFile_((base / "export.csv").string()),
          preferences_(
              QtPreferences::atFile(QString::fromStdString((base / "prefs.ini").string()))),
          savePicker_(exportFile_),
          installed_({{removables_.home + "/Applications"}, {}}, bundleInfo_) {
        preferences_->setBool(acceptedDisclaimerKey, true);
        writeLargeCache(cacheFile_);
        fs::remove(exportFile_);
    }

    void open() {
        ScannerSettings scanner;
        scanner.cacheFile = cacheFile_;
        scanner.trash = &trash_;
        scanner.signInfoLookup = machOSignInfoLookup();
        scanner.closingLane = &closingLane_;
        ContentViewSettings settings{
            std::move(scanner), removables_.home,
            adminCleanupSettingsFromEnvironment(removables_.home), ReinstallSettings{},
            LeftoverFolders{removables_.home, removables_.home + "/System"}};
        auto view = std::make_unique<ContentView>(
            ContentViewServices{mainQueue_, *preferences_, notifications_, authenticator_,
                                privilegedRunner_, processes_, bundleInfo_, clipboard_,
                                folderPicker_, &installed_},
            std::move(settings));
        window_ = std::make_unique<MainWindow>(std::move(view),
                                               MainWindowPorts{reveal_, savePicker_, [] {}});
        // The dispatches in which the table takes in a publication, or the sort keys its worker
        // made, are the table's share.
        slices().watch({&window_->table(), &window_->table().resultsModel()});
        window_->show();
    }
    void close() {
        slices().watch({});
        window_.reset();
    }

    [[nodiscard]] MainWindow& window() { return *window_; }
    [[nodiscard]] ContentView& view() { return window_->view(); }
    [[nodiscard]] Scanner& scanner() { return window_->view().scanner(); }
    [[nodiscard]] const Removables& removables() const { return removables_; }
    [[nodiscard]] const std::string& exportFile() const { return exportFile_; }

  private:
    Removables removables_;
    std::string cacheFile_;
    std::string exportFile_;
    std::unique_ptr<QtPreferences> preferences_;
    NotificationCenter notifications_;
    QtMainQueue mainQueue_;
    BackgroundLane closingLane_;  // ends after the window, with its last save
    QtTrash trash_;
    QtClipboard clipboard_;
    NoFolderPicker folderPicker_;
    FixedSaveLocation savePicker_;
    QtReveal reveal_;
    UnavailableAuthenticator authenticator_;
    PkexecRunner privilegedRunner_;
    PosixProcessRunner processes_;
    PlistBundleInfo bundleInfo_;
    ApplicationFolders installed_;
    std::unique_ptr<MainWindow> window_;
};

bool isUnder(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

std::set<std::string> applicationRoots(Scanner& scanner, const std::string& folder) {
    std::set<std::string> roots;
    for (const auto& group : scanner.groups())
        if (isUnder(group.root, folder) && group.root.ends_with(".app")) roots.insert(group.root);
    return roots;
}

std::optional<BundleGroup> groupUnder(Scanner& scanner, const std::string& folder) {
    for (const auto& group : scanner.groups())
        if (isUnder(group.root, folder)) return group;
    return std::nullopt;
}

// The roots of the table's rows, top to bottom.
std::vector<std::string> shownRoots(Session& session) {
    const auto& model = session.window().table().resultsModel();
    std::vector<std::string> roots;
    for (int row = 0; row < model.rowCount(); ++row)
        if (const auto* group = model.groupAt(row)) roots.push_back(group->root);
    return roots;
}

// The rows of a CSV file: its lines after the header.
std::size_t csvRows(const std::string& path) {
    std::ifstream in(path);
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines == 0 ? 0 : lines - 1;
}

// No background work of the Scanner is still to publish.
bool settled(Session& session) {
    return !session.scanner().lookingUpSignatures() && !session.scanner().preparing();
}

struct Phase {
    std::string name;
    std::function<void()> action;  // posted, so it runs as one event dispatch
    std::function<bool()> done;    // polled every pollMs, untimed: the phase did its work
    // After `done`, the window keeps running this long, so late work lands in the phase.
    int settleMs = 1000;
    std::function<void()> before = [] {};  // untimed, just before the action: what it changes
};

struct PhaseFigures {
    std::string name;
    double longestSliceMs = 0;
    double longestTableMs = 0;  // the longest of the table's own dispatches
    double longestGapMs = 0;
    double untilDoneMs = 0;
    bool timedOut = false;
};

std::vector<Phase> sessionPhases(Session& session, const std::string& tree) {
    const auto& removables = session.removables();
    const std::string applications = removables.root + "/Applications";
    const std::string keg = removables.root + "/usr/local/Cellar/" + kegFormula;
    auto always = [] { return true; };
    // What a phase changes, noted just before it.
    auto rowsBefore = std::make_shared<std::size_t>(0);
    auto noteRows = [&session, rowsBefore] { *rowsBefore = session.scanner().groups().size(); };
    auto rootsBefore = std::make_shared<std::vector<std::string>>();
    constexpr int settle = 1000;
    return {
        {"open over a 200,000-hit cache", [&session] { session.open(); },
         [&session] {
             return session.scanner().allHits().size() == cachedHits && settled(session);
         }},
        {"Intel-only off (200,000 cached hits)",
         [&session] { session.scanner().setIntelOnly(false); },
         [&session, rowsBefore] {
             return settled(session) && session.scanner().groups().size() > *rowsBefore;
         },
         settle, noteRows},
        {"first scan of the bench tree",
         [&session, tree, root = removables.root] {
             session.scanner().startScan({tree, root});
         },
         [&session, applications] {
             return !session.scanner().scanning() && session.scanner().lookingUpSignatures() &&
                    !applicationRoots(session.scanner(), applications).empty();
         },
         0},  // the signature run it starts is the next phase
        {"closing signature run", [] {}, [&session] { return settled(session); }},
        {"delete sheet for 100 applications",
         [&session, applications] {
             session.view().setSelection(applicationRoots(session.scanner(), applications));
             session.view().removeSelected();  // the window's sheet opens and searches
         },
         [&session] { return !session.view().leftovers().empty(); }},
        {"removal of 100 rows", [&session] { session.view().confirmRemoval(); },
         [&session, applications] {
             return !session.view().showDeleteConfirm() &&
                    applicationRoots(session.scanner(), applications).empty();
         }},
        {"dead-link sweep of an old keg",
         [&session, keg] {
             const auto group = groupUnder(session.scanner(), keg);
             if (!group) throw std::runtime_error("no row of the keg " + keg);
             session.view().reinstall(*group);
             session.view().markUpdated(group->root);
             session.view().trashOldBuild();
         },
         [&session] { return session.view().updateLog().find("\nCleaned ") != std::string::npos; }},
        {"export", [&session] { session.window().exportCsv(); },
         [&session] {
             return fs::exists(session.exportFile()) &&
                    csvRows(session.exportFile()) == session.scanner().groups().size();
         }},
        {"Intel-only on (scanned hits)", [&session] { session.scanner().setIntelOnly(true); },
         [&session, rowsBefore] {
             return settled(session) && session.scanner().groups().size() < *rowsBefore;
         },
         settle, noteRows},
        {"sort by path",
         [&session] {
             session.view().setSortOrder({SortKey{SortColumn::root, SortDirection::descending}});
         },
         [&session, rootsBefore] {
             const auto& model = session.window().table().resultsModel();
             return !model.stale() && !model.waitingForKeys() &&
                    shownRoots(session) != *rootsBefore;
         },
         settle, [&session, rootsBefore] { *rootsBefore = shownRoots(session); }},
        {"window closes", [&session] { session.close(); }, always},
    };
}

// Runs the phases one after another in the event loop and keeps their figures.
class Driver final : public QObject {
  public:
    Driver(SlicedApplication& application, std::vector<Phase> phases)
        : application_(application), phases_(std::move(phases)) {
        connect(&poll_, &QTimer::timeout, this, [this] { check(); });
        poll_.setInterval(pollMs);
    }

    void start() {
        QTimer::singleShot(0, this, [this] { begin(); });
    }
    [[nodiscard]] const std::vector<PhaseFigures>& figures() const { return figures_; }
    [[nodiscard]] bool failed() const { return failed_; }

  private:
    using Clock = std::chrono::steady_clock;

    void begin() {
        if (next_ == phases_.size()) {
            QApplication::quit();
            return;
        }
        current_ = PhaseFigures{phases_[next_].name};
        application_.slices().reset();
        gaps_.reset();
        doneAt_.reset();
        QTimer::singleShot(0, this, [this] {
            try {
                {
                    const UntimedScope untimed(application_.slices(), gaps_);
                    phases_[next_].before();
                }
                started_ = Clock::now();
                phases_[next_].action();
            } catch (const std::exception& error) {
                std::cerr << "window bench: " << current_.name << ": " << error.what() << "\n";
                failed_ = true;
                QApplication::quit();
                return;
            }
            poll_.start();
        });
    }

    void check() {
        const UntimedScope untimed(application_.slices(), gaps_);
        const auto now = Clock::now();
        if (!doneAt_) {
            if (phases_[next_].done()) {
                doneAt_ = now;
            } else if (now - started_ > phaseTimeout) {
                current_.timedOut = true;
                failed_ = true;
                doneAt_ = now;
            } else {
                return;
            }
        }
        const auto settle = std::chrono::milliseconds(phases_[next_].settleMs);
        if (!current_.timedOut && now - *doneAt_ < settle) return;
        poll_.stop();
        current_.longestSliceMs = application_.slices().longestMs();
        current_.longestTableMs = application_.slices().longestWatchedMs();
        current_.longestGapMs = gaps_.longestMs();
        current_.untilDoneMs =
            std::chrono::duration<double, std::milli>(*doneAt_ - started_).count();
        figures_.push_back(current_);
        ++next_;
        if (current_.timedOut) {
            QApplication::quit();
            return;
        }
        begin();
    }

    SlicedApplication& application_;
    std::vector<Phase> phases_;
    std::vector<PhaseFigures> figures_;
    PhaseFigures current_;
    std::size_t next_ = 0;
    TimerGaps gaps_;
    QTimer poll_;
    Clock::time_point started_;
    std::optional<Clock::time_point> doneAt_;
    bool failed_ = false;
};

std::string formatMs(double ms) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(1) << ms;
    return out.str();
}

void printTable(const std::vector<PhaseFigures>& figures) {
    std::cout << "| phase | longest busy slice, thread CPU (ms) | of the table's refresh (ms) | "
                 "longest 5 ms timer gap (ms) | until done (ms) | slice ≤ "
              << sliceBudgetMs << " ms, gap ≤ " << gapBudgetMs
              << " ms |\n"
                 "|---|---|---|---|---|---|\n";
    for (const auto& phase : figures) {
        const bool met = !phase.timedOut && phase.longestSliceMs <= sliceBudgetMs &&
                         phase.longestGapMs <= gapBudgetMs;
        std::cout << "| " << phase.name << (phase.timedOut ? " (timed out)" : "") << " | "
                  << formatMs(phase.longestSliceMs) << " | " << formatMs(phase.longestTableMs)
                  << " | " << formatMs(phase.longestGapMs) << " | " << formatMs(phase.untilDoneMs)
                  << " | " << (met ? "met" : "NOT met") << " |\n";
    }
}

void writeJson(const std::string& path, const std::vector<PhaseFigures>& figures) {
    std::ofstream out(path);
    out << "[";
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const auto& phase = figures[i];
        out << (i == 0 ? "" : ",") << "\n  {\"phase\": \"" << phase.name
            << "\", \"longestSliceMs\": " << formatMs(phase.longestSliceMs)
            << ", \"longestTableMs\": " << formatMs(phase.longestTableMs)
            << ", \"longestGapMs\": " << formatMs(phase.longestGapMs)
            << ", \"untilDoneMs\": " << formatMs(phase.untilDoneMs)
            << ", \"timedOut\": " << (phase.timedOut ? "true" : "false") << "}";
    }
    out << "\n]\n";
}

}  // namespace
}  // namespace morvane::bench

int main(int argc, char** argv) {
    using namespace morvane::bench;
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << "usage: morvane_window_bench --tree TREE --work FOLDER [--json FILE]\n";
        return 2;
    }
    const fs::path base = fs::path(options->work) / "window";
    fs::remove_all(base / "data");
    // The Trash and the cache live in the work folder, never in the user's.
    setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    SlicedApplication application(argc, argv);
    // The last phase closes the window; its figures are still to be taken then.
    QApplication::setQuitOnLastWindowClosed(false);
    try {
        Session session(base, makeRemovables(base));
        // The walk does not follow a root that is a link.
        const std::string tree = fs::canonical(options->tree).string();
        Driver driver(application, sessionPhases(session, tree));
        std::cout << "CPU: " << cpuModel()
                  << "; load average (1, 5, 15 min) before: " << loadAverage() << "\n";
        driver.start();
        SlicedApplication::exec();
        std::cout << "load average after: " << loadAverage() << "\n";
        printTable(driver.figures());
        if (options->json) writeJson(*options->json, driver.figures());
        return driver.failed() ? 1 : 0;
    } catch (const std::exception& error) {
        std::cerr << "window bench: " << error.what() << "\n";
        return 1;
    }
}
