#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainQueue.hpp"
#include "platform/PrivilegedRunner.hpp"
#include "platform/ThreadStart.hpp"
#include "removal/AdminScript.hpp"

namespace morvane {

struct AdminCleanupSettings {
    std::string home;                          // the Mac's Trash folder is home + "/.Trash"
    std::optional<std::string> runtimeFolder;  // used for the script when it is private to us
    std::string temporaryFolder;               // otherwise the script's folder goes here
    // The freedesktop.org data folder whose Trash takes the items (so they show in the desktop's
    // Trash with their original paths); none: home + "/.Trash".
    std::optional<std::string> freedesktopDataHome = std::nullopt;
    MoveTool moveTool = nativeMoveTool;
};

// Home as given; the runtime folder from $XDG_RUNTIME_DIR; the temporary folder from $TMPDIR,
// else "/tmp"; off macOS the freedesktop.org data folder from $XDG_DATA_HOME, else
// home + "/.local/share".
[[nodiscard]] AdminCleanupSettings adminCleanupSettingsFromEnvironment(std::string home);

// Moves system-owned paths into the user's Trash with administrator rights. As the user, first:
// makes the Trash folder when it is missing and refuses one that is a link or not the user's;
// picks each item's name there (none replaces another or an earlier one; a long one is shortened,
// see trashName; paths already gone are left out); on the freedesktop.org Trash writes each
// item's restore record, and an item whose record cannot be written stays behind alone. Then,
// when any item is left to move, writes the cleanup script into a fresh private folder, runs it
// through `runner` (blocking until it ends) and removes the script and its folder. Afterwards
// every item must be at its destination; the restore records of those that are not are removed.
// Absent when nothing was to be moved or all arrived; otherwise the failure to prepare, write or
// launch, the refused-Trash text, the fixed administrator failure text, or the alert naming each
// item that stayed behind (moveFailureAlert).
[[nodiscard]] std::optional<std::string> runAdminCleanup(const std::vector<std::string>& paths,
                                                         const AdminCleanupSettings& settings,
                                                         PrivilegedRunner& runner);

inline constexpr const char* adminCleanupNoThreadMessage =
    "System items were not moved: the system cannot create another thread.";

// Runs administrator cleanups off the main thread and hands their messages back to it.
class BackgroundAdminCleanup {
  public:
    BackgroundAdminCleanup(PrivilegedRunner& runner, MainQueue& mainQueue,
                           AdminCleanupSettings settings,
                           ThreadStarter startThread = startSystemThread);
    // Waits for cleanups still running (each waits on its administrator prompt).
    ~BackgroundAdminCleanup() = default;
    BackgroundAdminCleanup(const BackgroundAdminCleanup&) = delete;
    BackgroundAdminCleanup& operator=(const BackgroundAdminCleanup&) = delete;

    // Main thread. Starts `runAdminCleanup` on a background thread at the default (interactive)
    // priority; when it returns a message, posts `onMessage` with it to the main queue. When no
    // thread can be started nothing is moved and `onMessage` is posted with that failure.
    void start(std::vector<std::string> paths, std::function<void(std::string)> onMessage);

  private:
    PrivilegedRunner& runner_;
    MainQueue& mainQueue_;
    AdminCleanupSettings settings_;
    ThreadStarter startThread_;
    std::vector<std::jthread> runs_;  // main thread only
};

}  // namespace morvane
