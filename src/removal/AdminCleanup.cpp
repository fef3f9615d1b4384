#include "removal/AdminCleanup.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/ChildProcess.hpp"
#include "platform/FreedesktopTrash.hpp"
#include "platform/PrivateFolder.hpp"
#include "removal/MoveFailureAlert.hpp"
#include "removal/VolumeNames.hpp"

namespace morvane {

namespace {

constexpr const char* fallbackTemporaryFolder = "/tmp";
constexpr mode_t trashFolderMode = 0700;
constexpr std::string_view trashNotOurs = "The Trash folder is a link or not yours.";

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

bool existsAt(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The folder the items go into, made when missing; it must be a folder of ours itself (not a
// link to one), so the script can compare where it lands with its real path.
std::optional<std::string> checkTrashFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), trashFolderMode) != 0 && errno != EEXIST)
        return errorDescription(errno);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return errorDescription(errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return std::string(trashNotOurs);
    return std::nullopt;
}

std::optional<std::string> realPath(const std::string& path, std::string& resolved) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return errorDescription(errno);
    resolved = real;
    std::free(real);
    return std::nullopt;
}

// Everything the script needs, prepared as the user.
struct PreparedRun {
    AdminScriptPlan plan;
    std::vector<std::string> infoFiles;  // the freedesktop restore records, one per move
    std::optional<std::string> error;    // nothing can be moved
    std::vector<std::string> notMoved;   // alert lines of the items that cannot be
};

std::vector<std::string> stillPresent(const std::vector<std::string>& paths) {
    std::vector<std::string> present;
    for (const auto& path : paths)
        if (existsAt(path)) present.push_back(path);
    return present;
}

PreparedRun prepareMacTrash(const std::vector<std::string>& sources,
                            const AdminCleanupSettings& settings) {
    PreparedRun run;
    run.plan.ownerUid = ::getuid();
    run.plan.tool = settings.moveTool;
    const std::string folder = settings.home + "/.Trash";
    if ((run.error = checkTrashFolder(folder))) return run;
    if ((run.error = realPath(folder, run.plan.trashFolder))) return run;
    run.plan.moves = namesInTrash(sources, run.plan.trashFolder);
    return run;
}

// The restore records are written here, as the user: root only renames the items into files/.
PreparedRun prepareFreedesktopTrash(const std::vector<std::string>& sources,
                                    const AdminCleanupSettings& settings) {
    PreparedRun run;
    run.plan.ownerUid = ::getuid();
    run.plan.tool = settings.moveTool;
    const std::string& dataHome = *settings.freedesktopDataHome;
    const FreedesktopTrash trash(dataHome);
    if ((run.error = trash.prepare())) return run;
    if ((run.error = checkTrashFolder(trash.filesFolder()))) return run;
    if ((run.error = realPath(trash.filesFolder(), run.plan.trashFolder))) return run;
    // Names already in files/ and those given to earlier items, as the Mac's volumes compare them.
    std::set<std::string> taken;
    std::error_code listing;
    for (std::filesystem::directory_iterator it(run.plan.trashFolder, listing);
         !listing && it != std::filesystem::directory_iterator(); it.increment(listing))
        taken.insert(volumeNameKey(it->path().filename().string()));
    for (const auto& source : sources) {
        const auto claimed = trash.claim(
            source, [&](std::string_view name) { return taken.contains(volumeNameKey(name)); });
        if (!claimed.claim) {
            run.notMoved.push_back(notMovedLine(source, claimed.error));  // the others still go
            continue;
        }
        taken.insert(volumeNameKey(claimed.claim->name));
        run.plan.moves.push_back({source, claimed.claim->name});
        run.infoFiles.push_back(claimed.claim->infoFile);
    }
    return run;
}

// After a run that ended with status 0 every item has left its place for its name in the Trash
// folder; each that has not is added to `notMoved`. The restore records of those go.
void checkArrivals(const PreparedRun& run, bool ran, std::vector<std::string>& notMoved) {
    for (std::size_t i = 0; i < run.plan.moves.size(); ++i) {
        const auto& move = run.plan.moves[i];
        const bool arrived =
            ran && !existsAt(move.source) && existsAt(run.plan.trashFolder + "/" + move.name);
        if (arrived) continue;
        notMoved.push_back(notMovedLine(move.source, adminNotArrivedReason));
        if (i < run.infoFiles.size()) (void)::unlink(run.infoFiles[i].c_str());
    }
}

std::optional<std::string> runScript(const PreparedRun& prepared,
                                     const AdminCleanupSettings& settings, PrivilegedRunner& runner,
                                     bool& ran) {
    // A fixed name in a folder other users can write would let them swap in commands that then
    // run as root, so the script lives in a fresh folder only we can enter.
    const auto folder = createPrivateFolder(settings.runtimeFolder, settings.temporaryFolder);
    if (!folder.folder) return folder.error;
    const std::string script = *folder.folder + "/" + std::string(adminScriptName);
    std::optional<std::string> message =
        writeNewPrivateFile(script, adminScriptText(prepared.plan));
    if (!message) {
        const ChildOutcome outcome = runner.runScript(script);
        if (outcome.launchError)
            message = outcome.launchError;
        else if (outcome.exitStatus == adminTrashRefusedStatus)
            message = std::string(adminTrashRefusedMessage);
        else if (outcome.exitStatus != 0)
            message = std::string(adminFailureMessage);
        else
            ran = true;
    }
    (void)::unlink(script.c_str());
    (void)::rmdir(folder.folder->c_str());
    return message;
}

}  // namespace

AdminCleanupSettings adminCleanupSettingsFromEnvironment(std::string home) {
    AdminCleanupSettings settings{home, environmentValue("XDG_RUNTIME_DIR"),
                                  environmentValue("TMPDIR").value_or(fallbackTemporaryFolder)};
#ifndef __APPLE__
    const auto dataHome = environmentValue("XDG_DATA_HOME");
    settings.freedesktopDataHome =
        dataHome && dataHome->starts_with('/') ? *dataHome : home + "/.local/share";
#endif
    return settings;
}

std::optional<std::string> runAdminCleanup(const std::vector<std::string>& paths,
                                           const AdminCleanupSettings& settings,
                                           PrivilegedRunner& runner) {
    const auto sources = stillPresent(paths);  // nothing to move for a path already gone
    if (sources.empty()) return std::nullopt;
    PreparedRun prepared = settings.freedesktopDataHome ? prepareFreedesktopTrash(sources, settings)
                                                        : prepareMacTrash(sources, settings);
    bool ran = false;
    std::optional<std::string> message = prepared.error;
    // Not asked for rights when no item is left to move.
    if (!message && !prepared.plan.moves.empty())
        message = runScript(prepared, settings, runner, ran);
    std::vector<std::string> notMoved = prepared.notMoved;
    checkArrivals(prepared, ran, notMoved);
    return message ? message : moveFailureAlert(notMoved);
}

BackgroundAdminCleanup::BackgroundAdminCleanup(PrivilegedRunner& runner, MainQueue& mainQueue,
                                               AdminCleanupSettings settings,
                                               ThreadStarter startThread)
    : runner_(runner),
      mainQueue_(mainQueue),
      settings_(std::move(settings)),
      startThread_(std::move(startThread)) {}

void BackgroundAdminCleanup::start(std::vector<std::string> paths,
                                   std::function<void(std::string)> onMessage) {
    auto run = startThread_([this, paths = std::move(paths), onMessage](std::stop_token) {
        auto message = runAdminCleanup(paths, settings_, runner_);
        if (!message) return;
        mainQueue_.post([onMessage, text = std::move(*message)] { onMessage(text); });
    });
    if (run)
        runs_.push_back(std::move(*run));
    else
        mainQueue_.post([onMessage] { onMessage(adminCleanupNoThreadMessage); });
}

}  // namespace morvane
