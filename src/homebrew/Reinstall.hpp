#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MainQueue.hpp"
#include "platform/ProcessRunner.hpp"

namespace morvane {

struct ReinstallSettings {
    std::string brew = "/opt/homebrew/bin/brew";  // the native Homebrew, which must exist
    std::string arch = "/usr/bin/arch";           // started with "-arm64" and the brew command
};

// The PATH every reinstall runs with.
inline constexpr std::string_view reinstallPath = "/opt/homebrew/bin:/usr/bin:/bin:/usr/sbin:/sbin";

// Replaces the log when the native Homebrew is missing.
inline constexpr std::string_view brewMissingMessage =
    "arm64 Homebrew not found at /opt/homebrew.\n"
    "Install it from https://brew.sh first, then try again.";

// `current` ("NAME=value" entries) with PATH set to reinstallPath, added when missing; every
// other entry unchanged and in place.
[[nodiscard]] std::vector<std::string> reinstallEnvironment(
    const std::vector<std::string>& current);

// The process of one reinstall: arch -arm64 BREW reinstall FORMULA, the formula one argument.
[[nodiscard]] ProcessLaunch reinstallLaunch(const ReinstallSettings& settings,
                                            const std::string& formula,
                                            const std::vector<std::string>& environment);

// Our own environment as "NAME=value" entries.
[[nodiscard]] std::vector<std::string> currentEnvironment();

// The window fields a reinstall writes. Called on the main thread only.
class ReinstallState {
  public:
    virtual ~ReinstallState() = default;
    virtual void replaceLog(std::string text) = 0;
    virtual void appendToLog(std::string_view text) = 0;
    virtual void setUpdating(bool updating) = 0;
    // Records that the group with this root was reinstalled natively in this run.
    virtual void markUpdated(const std::string& root) = 0;
};

// Runs the native Homebrew's reinstall of one formula with its merged output streaming into the
// log. Reinstalls are never cancelled; one that ends after this runner has gone is not reported.
class ReinstallRunner {
  public:
    ReinstallRunner(ReinstallState& state, ProcessRunner& processes, MainQueue& mainQueue,
                    ReinstallSettings settings = {});

    // Main thread; returns right after the launch. Without the brew executable only the log
    // changes (brewMissingMessage). Otherwise `updating` is set, the log restarts with the
    // echoed command, output chunks that are valid UTF-8 as a whole are appended, and at the end
    // the Finished line is appended, `updating` cleared and, after status 0, `root` marked. A
    // process that cannot start clears `updating` and appends the launch failure instead.
    void runReinstall(const std::string& formula, const std::string& root);

  private:
    ReinstallState& state_;
    ProcessRunner& processes_;
    MainQueue& mainQueue_;
    ReinstallSettings settings_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace morvane
