// morvane: the window.
#include <QApplication>
#include <QStyleFactory>
#include <cstring>
#include <iostream>

#include "app/MorvaneApp.hpp"
#include "platform/Paths.hpp"
#include "scan/CacheLocation.hpp"
#include "signing/MachOSignInfoLookup.hpp"
#include "ui/QtPreferences.hpp"
#include "widgets/Theme.hpp"

namespace {

// For pictures and tests: the dark appearance whatever the system's theme is, scans that hold at
// their first progress report until stopped, so a scan under way can be seen, and an Intel
// Homebrew prefix of their own in place of the machine's.
constexpr const char* darkPaletteOption = "--dark-palette";
constexpr const char* holdScanOption = "--hold-scan";
constexpr const char* intelPrefixOption = "--intel-prefix=";
constexpr const char* usage = "usage: morvane [--dark-palette] [--hold-scan] [--intel-prefix=PATH]";

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("Morvane");
    QApplication::setApplicationVersion(MORVANE_VERSION);
    QApplication::setDesktopFileName("morvane");

    bool dark = false;
    bool holdScans = false;
    morvane::HomebrewPrefixes homebrewPrefixes;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        if (argument == darkPaletteOption) {
            dark = true;
        } else if (argument == holdScanOption) {
            holdScans = true;
        } else if (argument.startsWith(intelPrefixOption) && argument != intelPrefixOption) {
            homebrewPrefixes.intel = argument.mid(QString(intelPrefixOption).size()).toStdString();
        } else {
            std::cerr << "morvane: unknown option " << argument.toStdString() << " (" << usage
                      << ")\n";
            return 2;
        }
    }
    if (dark) {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setPalette(morvane::theme::darkPalette());
    }

    morvane::SystemPaths paths;
    const auto preferences = morvane::QtPreferences::standard();
    const auto predecessor = morvane::QtPreferences::predecessor();
    morvane::MorvaneApp app(morvane::AppEnvironment{
        *preferences, predecessor.get(), paths.home(), morvane::cacheFilePath(paths),
        morvane::predecessorCacheFilePath(paths), morvane::machOSignInfoLookup(), holdScans,
        homebrewPrefixes});
    return QApplication::exec();
}
