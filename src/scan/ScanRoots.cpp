/*
 * Picks the folders a scan starts from, checks a folder the user named, and drops roots that the
 * walk of another root would cover. The overlap test compares path text first, so it needs real
 * paths, such as resolveGivenRoot gives on success. It then asks the disk about the folders on the
 * way, so its answer holds only for the moment of the call.
 */
#include "scan/ScanRoots.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/FolderAccess.hpp"  // isKernelStateFolder
#include "scan/WalkRules.hpp"

namespace morvane {

namespace {

constexpr std::array<std::string_view, 11> smartRoots = {
    "/Applications", "~/Applications", "/Library", "~/Library", "/usr/local",  "/opt",
    "/bin",          "/sbin",          "/usr/bin", "/usr/sbin", "/usr/libexec"};

// "~" alone or "~/..." stands for the home folder; "~user" forms do not occur in our table.
std::string expandTilde(std::string_view path, const std::string& home) {
    if (path == "~") return home;
    if (path.starts_with("~/")) {
        // Avoids a double slash: home "/" with "~/Library" drops both characters and gives
        // "/Library", while a home without a final slash drops only the "~".
        const bool homeEndsWithSlash = !home.empty() && home.back() == '/';
        return home + std::string(path.substr(homeEndsWithSlash ? 2 : 1));
    }
    return std::string(path);
}

// The system's description of why the folder cannot be listed; none when it can.
std::optional<std::string> listingFailure(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    // From here the stream owns the descriptor and closedir closes it; only when fdopendir fails
    // must it be closed by hand.
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(fd), ::closedir);
    if (!listing) {
        // Saved first, as close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return std::strerror(error);
    }
    // readdir returns null both at the end and on failure, and only errno tells them apart;
    // cleared here, it lets an empty folder pass.
    errno = 0;
    if (!::readdir(listing.get()) && errno != 0) return std::strerror(errno);
    return std::nullopt;
}

// Whether the walk, which opens each folder without following a link and lists it unless it
// mirrors kernel state, gets through `folder` (a real path).
bool walkLists(const std::string& folder) {
    // Listing needs read permission, opening what lies inside needs search permission too.
    if (::faccessat(AT_FDCWD, folder.c_str(), R_OK | X_OK, AT_EACCESS) != 0) return false;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool listed = !isKernelStateFolder(fd);
    ::close(fd);
    return listed;
}

// `inner` lies strictly below `outer` and the walk of `outer` enters every folder between them
// and `inner` itself.
bool walkReaches(const std::string& outer, const std::string& inner) {
    // The closing slash keeps "/opt" from counting "/optical" as below it.
    const std::string prefix = outer.ends_with('/') ? outer : outer + "/";
    if (inner.size() <= prefix.size() || !inner.starts_with(prefix)) return false;
    if (!walkLists(outer)) return false;
    std::string path = outer;
    std::size_t start = prefix.size();
    // With "/usr" and "/usr/local/bin", the first pass checks "local" and lists "/usr/local"; the
    // second checks "bin" by name and path only, as no slash follows it.
    while (start < inner.size()) {
        const std::size_t slash = std::min(inner.find('/', start), inner.size());
        const std::string_view name(inner.data() + start, slash - start);
        path = inner.substr(0, slash);
        if (isHiddenName(name) || isSkippedName(name) || isExcludedPath(path)) return false;
        if (slash < inner.size() && !walkLists(path)) return false;
        start = slash + 1;
    }
    return true;
}

}  // namespace

std::vector<std::string> scanRoots(const std::optional<std::string>& customFolder, Scope scope,
                                   const std::string& home) {
    if (customFolder) return {*customFolder};
    if (scope == Scope::deep) return {"/"};
    std::vector<std::string> roots;
    for (const auto root : smartRoots) roots.push_back(expandTilde(root, home));
    return roots;
}

GivenRoot resolveGivenRoot(const std::string& given) {
    using Status = GivenRoot::Status;
    char real[PATH_MAX];
    if (!::realpath(given.c_str(), real)) {
        const int error = errno;
        // ENOTDIR means that a name in the middle of the path is not a folder.
        const bool missing = error == ENOENT || error == ENOTDIR;
        return {given, missing ? Status::notAFolder : Status::cannotList, std::strerror(error)};
    }
    GivenRoot root{real, Status::folder, {}};
    struct stat info {};
    // realpath also resolves plain files, so the type is checked separately.
    if (::stat(real, &info) != 0 || !S_ISDIR(info.st_mode)) {
        root.status = Status::notAFolder;
        root.reason = std::strerror(ENOTDIR);
    } else if (auto failure = listingFailure(root.path)) {
        root.status = Status::cannotList;
        root.reason = std::move(*failure);
    }
    return root;
}

std::vector<std::string> withoutOverlappingRoots(const std::vector<std::string>& roots) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const auto& root = roots[i];
        const bool repeated = std::find(kept.begin(), kept.end(), root) != kept.end();
        // Asks all roots, not just those kept, so a parent listed later still removes its child;
        // no root reaches itself.
        const bool reached = std::any_of(roots.begin(), roots.end(), [&](const std::string& other) {
            return walkReaches(other, root);
        });
        if (!repeated && !reached) kept.push_back(root);
    }
    return kept;
}

}  // namespace morvane
