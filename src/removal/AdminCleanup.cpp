#include "removal/AdminCleanup.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/PrivateFolder.hpp"
#include "removal/AdminScript.hpp"

namespace morvane {

namespace {

constexpr const char* fallbackTemporaryFolder = "/tmp";

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

bool stillThere(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

AdminCleanupSettings adminCleanupSettingsFromEnvironment(std::string home) {
    return {std::move(home), environmentValue("XDG_RUNTIME_DIR"),
            environmentValue("TMPDIR").value_or(fallbackTemporaryFolder)};
}

std::optional<std::string> runAdminCleanup(const std::vector<std::string>& paths,
                                           const AdminCleanupSettings& settings,
                                           PrivilegedRunner& runner) {
    if (paths.empty()) return std::nullopt;
    // A fixed name in a folder other users can write would let them swap in commands that then
    // run as root, so the script lives in a fresh folder only we can enter.
    const auto folder = createPrivateFolder(settings.runtimeFolder, settings.temporaryFolder);
    if (!folder.folder) return folder.error;
    const std::string script = *folder.folder + "/" + std::string(adminScriptName);

    std::optional<std::string> message =
        writeNewPrivateFile(script, adminScriptText(paths, settings.home));
    if (!message) {
        const ChildOutcome outcome = runner.runScript(script);
        if (outcome.launchError)
            message = outcome.launchError;
        else if (outcome.exitStatus != 0)
            message = std::string(adminFailureMessage);
        else if (std::any_of(paths.begin(), paths.end(), stillThere))
            message = std::string(adminIncompleteMessage);  // each line hides its own failure
    }
    (void)::unlink(script.c_str());
    (void)::rmdir(folder.folder->c_str());
    return message;
}

BackgroundAdminCleanup::BackgroundAdminCleanup(PrivilegedRunner& runner, MainQueue& mainQueue,
                                               AdminCleanupSettings settings)
    : runner_(runner), mainQueue_(mainQueue), settings_(std::move(settings)) {}

void BackgroundAdminCleanup::start(std::vector<std::string> paths,
                                   std::function<void(std::string)> onMessage) {
    runs_.emplace_back([this, paths = std::move(paths), onMessage = std::move(onMessage)] {
        auto message = runAdminCleanup(paths, settings_, runner_);
        if (!message) return;
        mainQueue_.post([onMessage, text = std::move(*message)] { onMessage(text); });
    });
}

}  // namespace morvane
