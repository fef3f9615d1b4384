#include "platform/FreedesktopTrash.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <filesystem>

#include "platform/ChildProcess.hpp"
#include "platform/TrashNames.hpp"

namespace morvane {

namespace {

constexpr mode_t trashFolderMode = 0700;
constexpr mode_t infoFileMode = 0600;
constexpr int mostCopies = 10000;  // "NAME 2" ... "NAME 10000", then give up
constexpr std::string_view infoSuffix = ".trashinfo";
constexpr std::string_view notAbsolute =
    "Only an item given by its full path can be moved to the Trash.";
constexpr std::string_view noFreeName = "The Trash has no free name for this item.";

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '/';
}

bool existsAt(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<std::string> makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), trashFolderMode) == 0) return std::nullopt;
    const int error = errno;
    if (error != EEXIST) return errorDescription(error);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return std::nullopt;
    return errorDescription(ENOTDIR);
}

std::string lastComponent(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    return std::string(path.substr(path.rfind('/') + 1));
}

std::string localDeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::array<char, 32> text{};
    const auto length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &local);
    return {text.data(), length};
}

// Creates `path` exclusively, never through a link, and writes `bytes`. Absent on success, else
// the errno of the failure (EEXIST when the name is taken); a partly written file is removed.
std::optional<int> writeExclusively(const std::string& path, std::string_view bytes) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, infoFileMode);
    if (fd < 0) return errno;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            (void)::close(fd);
            (void)::unlink(path.c_str());
            return error;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0) {
        const int error = errno;
        (void)::unlink(path.c_str());
        return error;
    }
    return std::nullopt;
}

// Renames without replacing: EEXIST when the destination is taken.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
#ifdef __APPLE__
    if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return 0;
#else
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
#endif
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without the flag: renamed after a last look.
    if (existsAt(to)) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string trashInfoText(std::string_view path, std::string_view deletionDate) {
    constexpr std::string_view hexDigits = "0123456789ABCDEF";
    std::string text = "[Trash Info]\nPath=";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            text += c;
            continue;
        }
        text += '%';
        text += hexDigits[byte >> 4];
        text += hexDigits[byte & 0x0F];
    }
    text += "\nDeletionDate=";
    text += deletionDate;
    text += '\n';
    return text;
}

std::optional<std::string> FreedesktopTrash::prepare() const {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(trash_).parent_path(), error);
    if (error) return error.message();
    for (const auto& folder : {trash_, filesFolder(), infoFolder()})
        if (auto failure = makeFolder(folder)) return failure;
    return std::nullopt;
}

TrashClaimResult FreedesktopTrash::claim(
    const std::string& path, const std::function<bool(std::string_view)>& alsoTaken) const {
    if (!path.starts_with('/')) return {std::nullopt, std::string(notAbsolute)};
    const std::string name = lastComponent(path);
    if (name.empty() || name == "." || name == "..")
        return {std::nullopt, std::string(notAbsolute)};
    const std::string record = trashInfoText(path, localDeletionDate());
    for (int copy = 1; copy <= mostCopies; ++copy) {
        const std::string candidate = trashName(name, copy);
        if (alsoTaken && alsoTaken(candidate)) continue;
        if (existsAt(filesFolder() + "/" + candidate)) continue;
        const std::string infoFile = infoFolder() + "/" + candidate + std::string(infoSuffix);
        const auto failure = writeExclusively(infoFile, record);
        if (!failure) return {TrashClaim{candidate, infoFile}, {}};
        if (*failure != EEXIST) return {std::nullopt, errorDescription(*failure)};
    }
    return {std::nullopt, std::string(noFreeName)};
}

std::optional<std::string> FreedesktopTrash::moveToTrash(const std::string& path) {
    if (auto failure = prepare()) return failure;
    if (!existsAt(path)) return errorDescription(ENOENT);
    for (;;) {
        const auto claimed = claim(path);
        if (!claimed.claim) return claimed.error;
        if (beforeRename_) beforeRename_(*claimed.claim);
        const int error = renameWithoutReplacing(path, filesFolder() + "/" + claimed.claim->name);
        if (error == 0) return std::nullopt;
        (void)::unlink(claimed.claim->infoFile.c_str());
        // Taken between the claim and the rename: the next claim passes over it.
        if (error != EEXIST) return errorDescription(error);
    }
}

}  // namespace morvane
