#include "signing/FileReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <utility>

#include "platform/FolderAccess.hpp"

namespace morvane {

std::optional<FileReader> FileReader::open(const std::string& path) {
    // A path the walk recorded may be longer than PATH_MAX.
    const int fd = openDeepPath(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return FileReader(fd, static_cast<std::uint64_t>(info.st_size));
}

namespace {

constexpr int followingLinksFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
constexpr int unlessLinkFlags = followingLinksFlags | O_NOFOLLOW;

}  // namespace

OpenedPath FileReader::openUnlessLink(const std::string& path) {
    return openedPath(openDeepPath(path, unlessLinkFlags));
}

OpenedPath FileReader::openUnlessLinkAt(int folderFd, const std::string& name) {
    return openedPath(::openat(folderFd, name.c_str(), unlessLinkFlags));
}

OpenedPath FileReader::openFollowingLinks(const std::string& path) {
    return openedPath(openDeepPath(path, followingLinksFlags));
}

// What an open with unlessLinkFlags or followingLinksFlags gave: its descriptor, or -1 with errno
// set.
OpenedPath FileReader::openedPath(int fd) {
    if (fd < 0) {
        if (errno == ENOENT) return {PathKind::missing, std::nullopt};
        return {errno == ELOOP ? PathKind::link : PathKind::unreadable, std::nullopt};
    }
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    if (known && S_ISREG(info.st_mode))
        return {PathKind::file, FileReader(fd, static_cast<std::uint64_t>(info.st_size))};
    ::close(fd);
    if (!known) return {PathKind::unreadable, std::nullopt};
    return {S_ISDIR(info.st_mode) ? PathKind::folder : PathKind::other, std::nullopt};
}

FileReader::FileReader(FileReader&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), front_(std::move(other.front_)) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        front_ = std::move(other.front_);
    }
    return *this;
}

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileReader::readInto(std::uint64_t offset, std::byte* buffer, std::size_t count) const {
    if (offset > size_ || count > size_ - offset) return false;
    if (offset <= front_.size() && count <= front_.size() - offset) {
        std::copy_n(front_.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer);
        return true;
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fd_, buffer + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

void FileReader::keepFront(std::size_t count) {
    if (!front_.empty()) return;
    std::vector<std::byte> front(static_cast<std::size_t>(std::min<std::uint64_t>(count, size_)));
    if (readInto(0, front.data(), front.size())) front_ = std::move(front);
}

std::optional<std::vector<std::byte>> FileReader::read(std::uint64_t offset,
                                                       std::uint64_t count) const {
    if (count > maxReadSize || offset > size_ || count > size_ - offset) return std::nullopt;
    std::vector<std::byte> bytes(static_cast<std::size_t>(count));
    if (!readInto(offset, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
}

std::optional<std::vector<std::byte>> readSmallFile(const std::string& path, std::uint64_t limit) {
    const auto file = FileReader::open(path);
    if (!file || file->size() > limit) return std::nullopt;
    return file->read(0, file->size());
}

}  // namespace morvane
