#include "homebrew/Reinstall.hpp"

#include <sys/stat.h>

#include "model/Utf8.hpp"

extern char** environ;

namespace morvane {

namespace {

constexpr std::string_view pathEntryStart = "PATH=";

bool existsAt(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::vector<std::string> reinstallEnvironment(const std::vector<std::string>& current) {
    std::vector<std::string> environment;
    bool pathSet = false;
    for (const auto& entry : current) {
        if (!entry.starts_with(pathEntryStart)) {
            environment.push_back(entry);
        } else if (!pathSet) {
            environment.push_back(std::string(pathEntryStart) + std::string(reinstallPath));
            pathSet = true;
        }
    }
    if (!pathSet) environment.push_back(std::string(pathEntryStart) + std::string(reinstallPath));
    return environment;
}

ProcessLaunch reinstallLaunch(const ReinstallSettings& settings, const std::string& formula,
                              const std::vector<std::string>& environment) {
    return {settings.arch, {"-arm64", settings.brew, "reinstall", formula}, environment};
}

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

ReinstallRunner::ReinstallRunner(ReinstallState& state, ProcessRunner& processes,
                                 MainQueue& mainQueue, ReinstallSettings settings)
    : state_(state), processes_(processes), mainQueue_(mainQueue), settings_(std::move(settings)) {}

void ReinstallRunner::runReinstall(const std::string& formula, const std::string& root) {
    if (!existsAt(settings_.brew)) {
        state_.replaceLog(std::string(brewMissingMessage));
        return;
    }
    state_.setUpdating(true);
    state_.replaceLog("$ arch -arm64 brew reinstall " + formula + "\n");

    const std::weak_ptr<int> alive = alive_;
    // The handlers run on a background thread, possibly after this runner has gone: they reach
    // only the main queue, and what they post checks `alive` before touching the state.
    auto onOutput = [&queue = mainQueue_, &state = state_, alive](std::string chunk) {
        // A chunk that splits a character is dropped whole rather than shown garbled.
        if (!isValidUtf8(chunk)) return;
        queue.post([&state, alive, text = std::move(chunk)] {
            if (!alive.expired()) state.appendToLog(text);
        });
    };
    auto onExit = [&queue = mainQueue_, &state = state_, alive, root](int status) {
        queue.post([&state, alive, root, status] {
            if (alive.expired()) return;
            state.setUpdating(false);
            state.appendToLog("\nFinished. Exit code " + std::to_string(status) + ".");
            if (status == 0) state.markUpdated(root);
        });
    };
    const auto launchFailure = processes_.start(
        reinstallLaunch(settings_, formula, reinstallEnvironment(currentEnvironment())),
        std::move(onOutput), std::move(onExit));
    if (launchFailure) {
        state_.setUpdating(false);
        state_.appendToLog("\nFailed to launch: " + *launchFailure);
    }
}

}  // namespace morvane
