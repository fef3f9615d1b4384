#include "platform/WholeFile.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <random>
#include <utility>

#include "platform/FileDescriptor.hpp"
#include "platform/FolderAccess.hpp"

namespace morvane {

namespace {

// Mode of a file we create (mkstemp alone would leave 0600).
constexpr mode_t newFileMode = 0644;
constexpr mode_t permissionBits = 0777;
constexpr std::size_t readChunk = 64 * 1024;
constexpr char nameLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int nameLength = 10;
constexpr int createAttempts = 100;

// The temporary files being written, for a signal handler to remove: it may run at any moment on
// any thread, so the table is fixed and each slot's path is published by an atomic state.
class TemporaryRegistry {
  public:
    // A slot holding `path`, or -1 when the path is too long or every slot is taken.
    int add(const std::string& path) {
        if (path.size() >= PATH_MAX) return -1;
        for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
            auto expected = State::free;
            if (!slots_[i].state.compare_exchange_strong(expected, State::filling)) continue;
            std::memcpy(slots_[i].path.data(), path.c_str(), path.size() + 1);
            slots_[i].state.store(State::ready);
            return i;
        }
        return -1;
    }
    void remove(int slot) {
        if (slot >= 0) slots_[slot].state.store(State::free);
    }
    // Async-signal-safe.
    void unlinkAll() {
        for (auto& slot : slots_)
            if (slot.state.load() == State::ready) ::unlink(slot.path.data());
    }

  private:
    enum class State { free, filling, ready };
    static_assert(std::atomic<State>::is_always_lock_free,
                  "signal handlers need lock-free atomics");
    struct Slot {
        std::atomic<State> state{State::free};
        std::array<char, PATH_MAX> path{};
    };
    std::array<Slot, 16> slots_;
};

// The one table of the process, as the signal handlers are; initialised before anything runs, so
// a handler never meets it half-made.
constinit TemporaryRegistry temporaryRegistry;

extern "C" void removeTemporariesAndEnd(int signal) {
    temporaryRegistry.unlinkAll();
    std::signal(signal, SIG_DFL);
    std::raise(signal);  // delivered when the handler returns: the process ends as it would have
}

// A new file with a fresh name, registered before it exists so that no signal can come between
// its creation and its registration.
struct Temporary {
    std::string path;
    int slot = -1;
};

std::string randomName(std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> letter(0, sizeof nameLetters - 2);
    std::string name(temporaryFilePrefix);
    for (int i = 0; i < nameLength; ++i) name += nameLetters[letter(random)];
    return name;
}

// The open descriptor, or -1 with errno set.
int createTemporary(const std::string& folder, Temporary& temporary) {
    std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < createAttempts; ++attempt) {
        temporary.path = folder + "/" + randomName(random);
        temporary.slot = temporaryRegistry.add(temporary.path);
        const int fd =
            ::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        const int error = errno;
        temporaryRegistry.remove(temporary.slot);
        temporary.slot = -1;
        errno = error;
        if (error != EEXIST) return -1;
    }
    return -1;
}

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

bool fillTemporary(FileDescriptor& file, const PartMaker& fill, mode_t mode) {
    const PartWriter write = [&file](std::string_view part) { return writeAll(file.get(), part); };
    return fill(write) && ::fchmod(file.get(), mode) == 0 && ::fsync(file.get()) == 0 &&
           file.close();
}

}  // namespace

std::optional<std::string> readWholeFile(const std::string& path, std::uint64_t largest) {
    // Non-blocking, so that a FIFO put in the file's place cannot hang the open.
    FileDescriptor file(openDeepPath(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    if (static_cast<std::uint64_t>(info.st_size) > largest) return std::nullopt;
    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[readChunk];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return content;
        content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > largest) return std::nullopt;  // it grew while being read
    }
}

namespace {

// Only a regular file, or nothing yet, may be replaced: renaming over a device such as /dev/null
// or a FIFO would destroy it.
bool isReplaceable(const std::string& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) != 0) return errno == ENOENT;
    if (S_ISREG(existing.st_mode)) return true;
    errno = S_ISDIR(existing.st_mode) ? EISDIR : EEXIST;
    return false;
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view bytes) {
    return writeFileAtomically(path, [bytes](const PartWriter& write) { return write(bytes); });
}

bool writeFileAtomically(const std::string& path, const PartMaker& fill) {
    if (!isReplaceable(path)) return false;
    const std::string folder = folderOf(path);
    Temporary temporary;
    FileDescriptor file(createTemporary(folder, temporary));
    if (file.get() < 0) return false;
    const mode_t mode = modeForReplacement(path);
    const bool replaced =
        fillTemporary(file, fill, mode) && ::rename(temporary.path.c_str(), path.c_str()) == 0;
    const int error = errno;
    if (!replaced) ::unlink(temporary.path.c_str());
    temporaryRegistry.remove(temporary.slot);
    if (!replaced) {
        errno = error;
        return false;
    }
    syncFolder(folder);
    return true;
}

namespace {

// The target's cached pages are let go now, so that the rename that replaces it has fewer to
// free; a system without this advice keeps them.
void releaseCachedPages([[maybe_unused]] const std::string& path) {
#ifdef POSIX_FADV_DONTNEED
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
#endif
}

}  // namespace

std::unique_ptr<PreparedReplacement> PreparedReplacement::prepare(
    const std::string& path, std::initializer_list<std::string_view> parts) {
    if (!isReplaceable(path)) return nullptr;
    Temporary temporary;
    const int fd = createTemporary(folderOf(path), temporary);
    if (fd < 0) return nullptr;
    const bool written = std::all_of(parts.begin(), parts.end(),
                                     [fd](std::string_view part) { return writeAll(fd, part); });
    // Flushed now, so that the replacement later has little left to flush.
    if (!written || ::fchmod(fd, modeForReplacement(path)) != 0 || ::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.path.c_str());
        temporaryRegistry.remove(temporary.slot);
        errno = error;
        return nullptr;
    }
    releaseCachedPages(path);
    std::size_t size = 0;
    for (const auto part : parts) size += part.size();
    return std::unique_ptr<PreparedReplacement>(
        new PreparedReplacement(path, std::move(temporary.path), temporary.slot, fd, size));
}

PreparedReplacement::PreparedReplacement(std::string path, std::string temporary, int slot, int fd,
                                         std::size_t size)
    : path_(std::move(path)), temporary_(std::move(temporary)), slot_(slot), fd_(fd), size_(size) {}

PreparedReplacement::~PreparedReplacement() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
    }
    temporaryRegistry.remove(slot_);
}

bool PreparedReplacement::overwrite(std::size_t offset, std::string_view bytes) {
    if (fd_ < 0 || offset > size_ || bytes.size() > size_ - offset) return false;
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += static_cast<std::size_t>(written);
    }
    return true;
}

bool PreparedReplacement::replace() {
    if (fd_ < 0) return false;
    FileDescriptor file(std::exchange(fd_, -1));
    const bool replaced = isReplaceable(path_) && ::fsync(file.get()) == 0 && file.close() &&
                          ::rename(temporary_.c_str(), path_.c_str()) == 0;
    const int error = errno;
    if (!replaced) ::unlink(temporary_.c_str());
    temporaryRegistry.remove(std::exchange(slot_, -1));
    if (!replaced) {
        errno = error;
        return false;
    }
    syncFolder(folderOf(path_));
    return true;
}

void removeTemporariesOnTermination() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        // A signal the parent told us to ignore (a job started with nohup, say) stays ignored.
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = removeTemporariesAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

void removeStaleTemporaries(const std::string& folder, std::chrono::seconds age) {
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    const int folderFd = ::dirfd(listing);
    const std::time_t cutoff = std::time(nullptr) - age.count();
    while (const dirent* entry = ::readdir(listing)) {
        if (!std::string_view(entry->d_name).starts_with(temporaryFilePrefix)) continue;
        struct stat info {};
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode) && info.st_mtime < cutoff) ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::closedir(listing);
}

}  // namespace morvane
