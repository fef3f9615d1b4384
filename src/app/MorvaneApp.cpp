#include "app/MorvaneApp.hpp"

#include <QApplication>
#include <QIcon>

#include "app/AppMenus.hpp"
#include "removal/AdminCleanup.hpp"

// The icon resource of a static library is linked in only when named, from outside any namespace.
static void linkIconResource() { Q_INIT_RESOURCE(morvane); }

namespace morvane {

namespace {

constexpr const char* iconResource = ":/morvane.svg";

}  // namespace

MorvaneApp::MorvaneApp(AppEnvironment environment)
    : environment_(std::move(environment)), updater_(environment_.preferences) {
    linkIconResource();
    QApplication::setWindowIcon(QIcon(iconResource));
    // Menus live in each window here, so the last window closed ends the program.
    QApplication::setQuitOnLastWindowClosed(true);
    openWindow();
}

MorvaneApp::~MorvaneApp() {
    for (const auto& window : windows_) delete window.data();
}

std::unique_ptr<ContentView> MorvaneApp::makeView() {
    ScannerSettings scanner;
    scanner.cacheFile = environment_.cacheFile;
    scanner.migration.emplace(
        MigrationInputs{environment_.preferences, environment_.predecessorPreferences,
                        environment_.predecessorCacheFile, environment_.cacheFile});
    scanner.trash = &trash_;
    scanner.signInfoLookup = environment_.signInfoLookup;
    scanner.closingLane = &closingLane_;
    scanner.holdWalk = environment_.holdScans;
    ContentViewSettings settings{std::move(scanner), environment_.home,
                                 adminCleanupSettingsFromEnvironment(environment_.home),
                                 ReinstallSettings{}, LeftoverFolders{environment_.home}};
    settings.homebrewPrefixes = environment_.homebrewPrefixes;
    return std::make_unique<ContentView>(
        ContentViewServices{mainQueue_, environment_.preferences, notifications_, authenticator_,
                            privilegedRunner_, processes_, bundleInfo_, clipboard_, folderPicker_,
                            &installedApplications_},
        std::move(settings));
}

// Ends the event loop without asking the windows: a sheet that may not be dismissed (the
// disclaimer, a removal under way) would refuse the close that QApplication::quit() asks for.
// What the windows still have to save or wait for runs as they are destroyed after the loop; an
// administrator step or a reinstall under way is not interrupted.
void MorvaneApp::quit() { QCoreApplication::exit(0); }

MainWindow& MorvaneApp::openWindow() {
    auto* window =
        new MainWindow(makeView(), MainWindowPorts{reveal_, savePicker_, &MorvaneApp::quit});
    window->setAttribute(Qt::WA_DeleteOnClose);
    installMenus(*window->menuBar(), *window,
                 MenuTargets{notifications_, updater_, [this] { openWindow(); }, &MorvaneApp::quit,
                             [window](QMenu& edit) { window->editActions().fill(edit); },
                             [window] { window->exportBrewPlan(); },
                             [window] { return window->view().canExportBrewPlan(); }});
    std::erase_if(windows_, [](const QPointer<MainWindow>& open) { return open.isNull(); });
    windows_.emplace_back(window);
    window->show();
    return *window;
}

std::vector<MainWindow*> MorvaneApp::windows() const {
    std::vector<MainWindow*> open;
    for (const auto& window : windows_)
        if (window) open.push_back(window.data());
    return open;
}

}  // namespace morvane
