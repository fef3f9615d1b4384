#include "platform/WholeFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace morvane {

namespace {

// Mode of a file we create (mkstemp alone would leave 0600).
constexpr mode_t newFileMode = 0644;
constexpr mode_t permissionBits = 0777;
constexpr std::size_t readChunk = 64 * 1024;
constexpr const char* temporaryPattern = ".morvane-write-XXXXXX";

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    [[nodiscard]] int get() const { return fd_; }
    // Closes now and reports whether the close succeeded (a failed close can lose written data).
    [[nodiscard]] bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;  // never retried: Linux releases the descriptor even on EINTR
    }

  private:
    int fd_;
};

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

mode_t modeForReplacement(const std::string& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & permissionBits;
    return newFileMode;
}

// Makes the rename itself durable; the new content is already complete either way.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool fillTemporary(FileDescriptor& file, std::string_view bytes, mode_t mode) {
    return writeAll(file.get(), bytes) && ::fchmod(file.get(), mode) == 0 &&
           ::fsync(file.get()) == 0 && file.close();
}

}  // namespace

std::optional<std::string> readWholeFile(const std::string& path) {
    // Non-blocking, so that a FIFO put in the file's place cannot hang the open.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[readChunk];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return content;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

namespace {

// Only a regular file, or nothing yet, may be replaced: renaming over a device such as /dev/null
// or a FIFO would destroy it.
bool isReplaceable(const std::string& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) != 0) return errno == ENOENT;
    return S_ISREG(existing.st_mode);
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view bytes) {
    if (!isReplaceable(path)) return false;
    const std::string folder = folderOf(path);
    std::string temporary = folder + "/" + temporaryPattern;
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) return false;
    const mode_t mode = modeForReplacement(path);
    if (!fillTemporary(file, bytes, mode) || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

}  // namespace morvane
