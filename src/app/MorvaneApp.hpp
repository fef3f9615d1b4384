#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "platform/Authenticator.hpp"
#include "platform/BundleInfo.hpp"
#include "platform/FeedlessUpdater.hpp"
#include "platform/PkexecRunner.hpp"
#include "platform/PosixProcessRunner.hpp"
#include "platform/Preferences.hpp"
#include "removal/ApplicationFolders.hpp"
#include "scan/BackgroundLane.hpp"
#include "scan/SignatureLookup.hpp"
#include "ui/QtClipboard.hpp"
#include "ui/QtFolderPicker.hpp"
#include "ui/QtMainQueue.hpp"
#include "ui/QtReveal.hpp"
#include "ui/QtTrash.hpp"
#include "view/NotificationCenter.hpp"
#include "window/CsvExport.hpp"
#include "window/MainWindow.hpp"

namespace morvane {

// Where the application keeps its things; main() takes them from the system, tests from
// temporary folders.
struct AppEnvironment {
    Preferences& preferences;             // our preferences domain
    Preferences* predecessorPreferences;  // null when the predecessor's domain does not exist
    std::string home;                     // the user's home folder
    std::string cacheFile;                // the scan cache
    std::string predecessorCacheFile;     // the predecessor's scan cache, copied once
    SignInfoLookup signInfoLookup;        // none: signatures are never looked up
    bool holdScans = false;               // for pictures: each scan holds at its first progress
    HomebrewPrefixes homebrewPrefixes;    // the Homebrew plan's
};

// The application: creates the update service first, then one main window; File ▸ New Window
// opens more, each with its own ContentView and Scanner. Menus live in each window and reach the
// windows only through the notification centre. Main thread only.
class MorvaneApp final : public QObject {
    Q_OBJECT

  public:
    explicit MorvaneApp(AppEnvironment environment);
    ~MorvaneApp() override;

    // Opens and shows another main window.
    MainWindow& openWindow();
    // The windows still open.
    [[nodiscard]] std::vector<MainWindow*> windows() const;

    // The application's Quit, the same from the menu and from the disclaimer: the event loop
    // stops whatever sheet is open.
    static void quit();

    [[nodiscard]] Updater& updater() { return updater_; }
    [[nodiscard]] NotificationCenter& notifications() { return notifications_; }

  private:
    [[nodiscard]] std::unique_ptr<ContentView> makeView();

    AppEnvironment environment_;
    FeedlessUpdater updater_;  // first, as the application's first act
    NotificationCenter notifications_;
    QtMainQueue mainQueue_;
    BackgroundLane closingLane_;  // before the windows, so it ends after them with their last saves
    QtTrash trash_;
    QtClipboard clipboard_;
    QtFolderPicker folderPicker_;
    QtSaveLocationPicker savePicker_;
    QtReveal reveal_;
    UnavailableAuthenticator authenticator_;
    PkexecRunner privilegedRunner_;
    PosixProcessRunner processes_;
    PlistBundleInfo bundleInfo_;
    ApplicationFolders installedApplications_{
        ApplicationFolders::standardFolders(environment_.home), bundleInfo_};
    std::vector<QPointer<MainWindow>> windows_;
};

}  // namespace morvane
