#include "homebrew/OpenFolder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/FileDescriptor.hpp"
#include "platform/FolderEntries.hpp"

namespace morvane {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// Non-blocking, so that a FIFO put in a file's place cannot hang the open.
constexpr int fileFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

ReceiptFault faultOfFile(int error) {
    if (error == ENOENT) return ReceiptFault{std::string(missingFileReason)};
    return ReceiptFault{"cannot be read (" + std::string(std::strerror(error)) + ")"};
}

ReceiptFault tooLarge(std::size_t maxBytes) {
    return ReceiptFault{"is larger than " + std::to_string(maxBytes) + " bytes"};
}

bool isFolderEntry(int folder, const FolderEntry& entry) {
    if (entry.type == DT_DIR) return true;
    if (entry.type != DT_LNK && entry.type != DT_UNKNOWN) return false;
    struct stat info {};
    return ::fstatat(folder, entry.name.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
}

// The whole of a regular file of `size` bytes by its size: the buffer holds one byte more, so
// that a file as large as it said ends within the first read. A file that grew, or reported no
// size, is read on.
std::variant<std::string, ReceiptFault> readSized(int fd, std::size_t size, std::size_t maxBytes) {
    std::string text(size + 1, '\0');
    std::size_t have = 0;
    for (;;) {
        const ssize_t got = ::read(fd, text.data() + have, text.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return faultOfFile(errno);
        have += static_cast<std::size_t>(got);
        if (got == 0 || (have == size && have < text.size())) break;
        if (have < text.size()) continue;
        if (have > maxBytes) return tooLarge(maxBytes);
        text.resize(std::min(text.size() * 2, maxBytes + 1));
    }
    text.resize(have);
    return text;
}

}  // namespace

OpenFolder::OpenFolder(const std::string& path) : OpenFolder(AT_FDCWD, path) {}

OpenFolder::OpenFolder(int base, const std::string& relative)
    : fd_(::openat(base, relative.c_str(), folderFlags)), error_(fd_ < 0 ? errno : 0) {}

OpenFolder OpenFolder::below(const std::string& relative) const { return {fd_, relative}; }

OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
    }
    return *this;
}

OpenFolder::~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> OpenFolder::entries(Entries kept) const {
    std::vector<std::string> names;
    if (fd_ < 0) return names;
    for (auto& entry : readFolderEntries(fd_)) {
        if (entry.name.starts_with('.')) continue;
        if (kept == Entries::any || isFolderEntry(fd_, entry))
            names.push_back(std::move(entry.name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> OpenFolder::linkTarget(const std::string& name) const {
    if (fd_ < 0) return std::nullopt;
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(fd_, name.c_str(), target, sizeof target);
    if (length < 0 || static_cast<std::size_t>(length) == sizeof target) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(length));
}

bool OpenFolder::holdsFolder(const std::string& relative) const {
    struct stat info {};
    return ::fstatat(fd_, relative.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
}

std::variant<std::string, ReceiptFault> OpenFolder::smallFile(const std::string& relative,
                                                              std::size_t maxBytes) const {
    if (fd_ < 0) return faultOfFile(error_);
    const FileDescriptor file(::openat(fd_, relative.c_str(), fileFlags));
    if (file.get() < 0) return faultOfFile(errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return faultOfFile(errno);
    if (!S_ISREG(info.st_mode)) return ReceiptFault{"is not a file"};
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size > maxBytes) return tooLarge(maxBytes);
    return readSized(file.get(), size, maxBytes);
}

}  // namespace morvane
