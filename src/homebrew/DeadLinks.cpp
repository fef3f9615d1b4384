#include "homebrew/DeadLinks.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "homebrew/LexicalPath.hpp"
#include "homebrew/OldKeg.hpp"
#include "removal/TrashMoves.hpp"

namespace morvane {

namespace fs = std::filesystem;

namespace {

bool isRealFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Nothing at the path, following links. A failure that is not "absent" (no permission, say)
// does not count as absent.
bool isAbsent(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

// Whether the link at `linkPath` pointed into the keg and nothing is there any more. Lexical
// resolution matches the real one here because the walk never enters a folder through a link.
bool isDeadLinkIntoKeg(const fs::path& linkPath, std::string_view kegPath) {
    std::error_code error;
    const fs::path target = fs::read_symlink(linkPath, error);
    if (error) return false;
    const std::string resolved =
        lexicallyNormalized(resolvedAgainst(linkPath.parent_path().string(), target.string()));
    return isAtOrUnder(resolved, kegPath) && isAbsent(resolved);
}

// Walks the folder deeply without entering a link. A subfolder that cannot be listed (gone,
// unreadable, a path too long) is passed over and the walk goes on with the rest.
std::vector<fs::path> deadLinksIn(const std::string& folder, std::string_view kegPath) {
    std::vector<fs::path> dead;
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
            } else if (fs::is_symlink(status) && isDeadLinkIntoKeg(it->path(), kegPath)) {
                dead.push_back(it->path());
            }
        }
    }
    return dead;
}

}  // namespace

int removeDeadBrewLinks(std::string_view kegPath) {
    const auto at = kegPath.find(cellarMarker);
    if (at == std::string_view::npos) return 0;
    const std::string prefix(kegPath.substr(0, at));
    int removed = 0;
    for (const auto name : kegDirectories) {
        const std::string folder = prefix + "/" + std::string(name);
        if (!isRealFolder(folder)) continue;
        // Collected first so the walk never lists a folder while entries vanish from it.
        for (const auto& link : deadLinksIn(folder, kegPath)) {
            if (::unlink(link.c_str()) == 0) ++removed;
        }
    }
    return removed;
}

}  // namespace morvane
