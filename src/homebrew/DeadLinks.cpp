#include "homebrew/DeadLinks.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <optional>

#include "homebrew/OldKeg.hpp"
#include "model/Text.hpp"
#include "platform/RealPath.hpp"
#include "removal/TrashMoves.hpp"

namespace morvane {

namespace fs = std::filesystem;

namespace {

// Links followed on the way to one target before it counts as a loop, as the system counts.
constexpr int mostLinksFollowed = 40;

bool isRealFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string joinedPath(const std::string& folder, std::string_view name) {
    return (folder == "/" ? "" : folder) + "/" + std::string(name);
}

void prependComponents(std::deque<std::string>& pending, std::string_view path) {
    const auto pieces = pathComponents(path);
    pending.insert(pending.begin(), pieces.begin(), pieces.end());
}

// Where the link at `linkPath` leads, every link on the way followed as the system would, from
// the real path of its folder. Past a component that does not exist the rest is joined as it
// reads, ".." taking one away. Absent for an unreadable link or a loop.
std::optional<std::string> physicalResolution(const std::string& linkPath) {
    std::error_code error;
    const std::string target = fs::read_symlink(linkPath, error).string();
    if (error) return std::nullopt;
    auto folder = realPathOf(parentOf(linkPath));
    if (!folder) return std::nullopt;
    std::string resolved = target.starts_with('/') ? "/" : *folder;
    std::deque<std::string> pending;
    prependComponents(pending, target);
    bool beyondDisk = false;
    int followed = 0;
    while (!pending.empty()) {
        const std::string piece = std::move(pending.front());
        pending.pop_front();
        if (piece == ".") continue;
        if (piece == "..") {
            resolved = parentOf(resolved);  // a real folder's parent, or the text's once beyond
            continue;
        }
        const std::string next = joinedPath(resolved, piece);
        struct stat info {};
        if (beyondDisk || ::lstat(next.c_str(), &info) != 0) {
            beyondDisk = true;
            resolved = next;
            continue;
        }
        if (!S_ISLNK(info.st_mode)) {
            resolved = next;
            continue;
        }
        if (++followed > mostLinksFollowed) return std::nullopt;
        const std::string hop = fs::read_symlink(next, error).string();
        if (error) return std::nullopt;
        if (hop.starts_with('/')) resolved = "/";
        prependComponents(pending, hop);
    }
    return resolved;
}

// Walks the folder deeply without entering a link. A subfolder that cannot be listed (gone,
// unreadable, a path too long) is passed over and the walk goes on with the rest.
void collectLinksInto(const std::string& folder, const std::string& realKeg,
                      std::vector<std::string>& links) {
    std::vector<fs::path> folders{folder};
    while (!folders.empty()) {
        const fs::path current = std::move(folders.back());
        folders.pop_back();
        std::error_code error;
        for (fs::directory_iterator it(current, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code statusError;
            const auto status = it->symlink_status(statusError);
            if (statusError) continue;
            if (fs::is_directory(status)) {
                folders.push_back(it->path());
                continue;
            }
            if (!fs::is_symlink(status)) continue;
            const auto resolved = physicalResolution(it->path().string());
            if (resolved && isAtOrUnder(*resolved, realKeg)) links.push_back(it->path().string());
        }
    }
}

}  // namespace

std::vector<std::string> linksIntoKeg(std::string_view kegPath) {
    const auto at = kegPath.find(cellarMarker);
    if (at == std::string_view::npos) return {};
    const auto realKeg = realPathOf(std::string(kegPath));
    if (!realKeg) return {};
    const std::string prefix(kegPath.substr(0, at));
    std::vector<std::string> links;
    for (const auto name : kegDirectories) {
        const std::string folder = prefix + "/" + std::string(name);
        if (isRealFolder(folder)) collectLinksInto(folder, *realKeg, links);
    }
    return links;
}

int removeDanglingLinks(const std::vector<std::string>& links) {
    int removed = 0;
    for (const auto& link : links) {
        struct stat info {};
        if (::stat(link.c_str(), &info) == 0 || errno != ENOENT) continue;
        // Still the link itself, not something put in its place since.
        if (::lstat(link.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) continue;
        if (::unlink(link.c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace morvane
