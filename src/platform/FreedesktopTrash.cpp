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
#include "platform/FolderAccess.hpp"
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

bool existsIn(int folderFd, const std::string& name) {
    struct stat info {};
    return ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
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

// Creates `name` in `folderFd` exclusively, never through a link, and writes `bytes`. Absent on
// success, else the errno of the failure (EEXIST when the name is taken); a partly written file
// is removed.
std::optional<int> writeExclusively(int folderFd, const std::string& name, std::string_view bytes) {
    const int fd = ::openat(folderFd, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, infoFileMode);
    if (fd < 0) return errno;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            (void)::close(fd);
            (void)::unlinkat(folderFd, name.c_str(), 0);
            return error;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0) {
        const int error = errno;
        (void)::unlinkat(folderFd, name.c_str(), 0);
        return error;
    }
    return std::nullopt;
}

// Renames without replacing: EEXIST when the destination is taken.
int renameWithoutReplacing(int fromFolder, const std::string& from, int toFolder,
                           const std::string& to) {
#ifdef __APPLE__
    if (::renameatx_np(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_EXCL) == 0) return 0;
#else
    if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
#endif
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without the flag: renamed after a last look.
    if (existsIn(toFolder, to)) return EEXIST;
    return ::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

// The Trash's files/ and info/ folders, held open while one item moves.
class TrashFolders {
  public:
    TrashFolders(const std::string& files, const std::string& info)
        : files_(openDeepPath(files, folderFlags)), info_(openDeepPath(info, folderFlags)) {
        if (files_ < 0 || info_ < 0) error_ = errno;
    }
    ~TrashFolders() {
        for (const int fd : {files_, info_})
            if (fd >= 0) ::close(fd);
    }
    TrashFolders(const TrashFolders&) = delete;
    TrashFolders& operator=(const TrashFolders&) = delete;

    [[nodiscard]] int files() const { return files_; }
    [[nodiscard]] int info() const { return info_; }
    [[nodiscard]] int error() const { return error_; }  // 0 when both are open

  private:
    static constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    int files_;
    int info_;
    int error_ = 0;
};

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
    const TrashFolders folders(filesFolder(), infoFolder());
    if (folders.error() != 0) return {std::nullopt, errorDescription(folders.error())};
    return claimIn(folders, path, alsoTaken);
}

TrashClaimResult FreedesktopTrash::claimIn(
    const TrashFolders& folders, const std::string& path,
    const std::function<bool(std::string_view)>& alsoTaken) const {
    if (!path.starts_with('/')) return {std::nullopt, std::string(notAbsolute)};
    const std::string name = lastComponent(path);
    if (name.empty() || name == "." || name == "..")
        return {std::nullopt, std::string(notAbsolute)};
    const std::string record = trashInfoText(path, localDeletionDate());
    for (int copy = 1; copy <= mostCopies; ++copy) {
        const std::string candidate = trashName(name, copy);
        if (alsoTaken && alsoTaken(candidate)) continue;
        if (existsIn(folders.files(), candidate)) continue;
        const std::string infoName = candidate + std::string(infoSuffix);
        const auto failure = writeExclusively(folders.info(), infoName, record);
        if (!failure) return {TrashClaim{candidate, infoFolder() + "/" + infoName}, {}};
        if (*failure != EEXIST) return {std::nullopt, errorDescription(*failure)};
    }
    return {std::nullopt, std::string(noFreeName)};
}

// The item goes from the folder its checks reached it through into the files/ folder held open,
// so neither side is looked up again by a path that may lead elsewhere by then.
std::optional<TrashFailure> FreedesktopTrash::moveItemToTrash(const ItemInFolder& item) {
    if (auto failure = prepare()) return TrashFailure{std::move(*failure)};
    if (item.folder() < 0) return TrashFailure{errorDescription(item.openError())};
    if (!item.identity()) return TrashFailure{errorDescription(ENOENT)};
    const TrashFolders folders(filesFolder(), infoFolder());
    if (folders.error() != 0) return TrashFailure{errorDescription(folders.error())};
    for (;;) {
        const auto claimed = claimIn(folders, item.path());
        if (!claimed.claim) return TrashFailure{claimed.error};
        if (beforeRename_) beforeRename_(*claimed.claim);
        const int error = renameWithoutReplacing(item.folder(), item.name(), folders.files(),
                                                 claimed.claim->name);
        if (error == 0) return std::nullopt;
        (void)::unlinkat(folders.info(), (claimed.claim->name + std::string(infoSuffix)).c_str(),
                         0);
        // Taken between the claim and the rename: the next claim passes over it.
        if (error != EEXIST) return TrashFailure{errorDescription(error)};
    }
}

}  // namespace morvane
