#include "platform/PrivateFolder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/ChildProcess.hpp"

namespace morvane {

namespace {

constexpr mode_t groupAndOtherBits = 077;
constexpr mode_t privateFileMode = 0600;
constexpr mode_t privateFolderMode = 0700;
constexpr const char* folderPattern = "/morvane-XXXXXX";

std::optional<std::string> writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errorDescription(errno);
        if (written == 0) return errorDescription(EIO);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}

}  // namespace

bool isPrivateFolderOfOurs(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & groupAndOtherBits) == 0;
}

PrivateFolderResult createPrivateFolder(const std::optional<std::string>& runtimeFolder,
                                        const std::string& temporaryFolder) {
    const std::string base =
        runtimeFolder && isPrivateFolderOfOurs(*runtimeFolder) ? *runtimeFolder : temporaryFolder;
    std::string pattern = base + folderPattern;
    if (::mkdtemp(pattern.data()) == nullptr) return {std::nullopt, errorDescription(errno)};
    // mkdtemp already gives 0700; said again so the mode never depends on the platform.
    if (::chmod(pattern.c_str(), privateFolderMode) != 0) {
        const int error = errno;
        ::rmdir(pattern.c_str());
        return {std::nullopt, errorDescription(error)};
    }
    return {pattern, {}};
}

std::optional<std::string> writeNewPrivateFile(const std::string& path, std::string_view bytes) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, privateFileMode);
    if (fd < 0) return errorDescription(errno);
    auto failure = writeAll(fd, bytes);
    // Our umask can only take bits away; fchmod makes the mode exactly 0600 either way.
    if (!failure && ::fchmod(fd, privateFileMode) != 0) failure = errorDescription(errno);
    if (::close(fd) != 0 && !failure) failure = errorDescription(errno);
    if (failure) ::unlink(path.c_str());
    return failure;
}

}  // namespace morvane
