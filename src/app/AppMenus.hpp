#pragma once

#include <QMenu>
#include <QMenuBar>
#include <functional>

#include "platform/Updater.hpp"
#include "view/NotificationCenter.hpp"

namespace morvane {

// What the menu items reach: the two notifications every window observes, the update service and
// the application's own window actions.
struct MenuTargets {
    NotificationCenter& notifications;
    Updater& updater;
    std::function<void()> newWindow;
    std::function<void()> quit;
    std::function<void(QMenu&)> fillEditMenu;  // the window's own Edit items
    std::function<void()> exportBrewPlan{};
    std::function<bool()> canExportBrewPlan{};  // asked each time the File menu opens
};

inline constexpr const char* aboutItem = "About Morvane";
inline constexpr const char* checkForUpdatesItem = "Check for Updates…";
inline constexpr const char* automaticChecksItem = "Automatically Check for Updates";
inline constexpr const char* helpItem = "Morvane Help";
inline constexpr const char* newWindowItem = "New Window";

// Fills a window's menu bar: the application menu (About, Check for Updates…, the automatic-check
// item, Quit), File (New Window, Close Window, Export Homebrew Plan…), Edit (the window's items)
// and Help (Morvane Help on Ctrl+?). About and Help only post their notifications; the
// automatic-check item is read each time its menu opens and written when toggled.
void installMenus(QMenuBar& menuBar, QWidget& window, MenuTargets targets);

}  // namespace morvane
