#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/MainQueue.hpp"
#include "platform/PrivilegedRunner.hpp"

namespace morvane {

struct AdminCleanupSettings {
    std::string home;                          // the Trash folder is home + "/.Trash"
    std::optional<std::string> runtimeFolder;  // used for the script when it is private to us
    std::string temporaryFolder;               // otherwise the script's folder goes here
};

// Home as given; the runtime folder from $XDG_RUNTIME_DIR; the temporary folder from $TMPDIR,
// else "/tmp".
[[nodiscard]] AdminCleanupSettings adminCleanupSettingsFromEnvironment(std::string home);

// Moves system-owned paths into the user's Trash with administrator rights: writes the cleanup
// script into a fresh private folder, runs it through `runner` (blocking until it ends), then
// removes the script and its folder. Absent when the list is empty or the runner ended with
// status 0; otherwise the failure to write or launch, or the fixed administrator failure text.
[[nodiscard]] std::optional<std::string> runAdminCleanup(const std::vector<std::string>& paths,
                                                         const AdminCleanupSettings& settings,
                                                         PrivilegedRunner& runner);

// Runs administrator cleanups off the main thread and hands their messages back to it.
class BackgroundAdminCleanup {
  public:
    BackgroundAdminCleanup(PrivilegedRunner& runner, MainQueue& mainQueue,
                           AdminCleanupSettings settings);
    // Waits for cleanups still running (each waits on its administrator prompt).
    ~BackgroundAdminCleanup() = default;
    BackgroundAdminCleanup(const BackgroundAdminCleanup&) = delete;
    BackgroundAdminCleanup& operator=(const BackgroundAdminCleanup&) = delete;

    // Main thread. Starts `runAdminCleanup` on a background thread at the default (interactive)
    // priority; when it returns a message, posts `onMessage` with it to the main queue.
    void start(std::vector<std::string> paths, std::function<void(std::string)> onMessage);

  private:
    PrivilegedRunner& runner_;
    MainQueue& mainQueue_;
    AdminCleanupSettings settings_;
    std::vector<std::jthread> runs_;  // main thread only
};

}  // namespace morvane
