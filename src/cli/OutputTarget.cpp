/*
 * Sends text to standard output, to an open descriptor or to a path, and returns a message only on
 * failure. A name that stands for a descriptor is recognised first; for other names the kind of
 * file found decides between atomic replacement and plain writing. Each route runs the same
 * PartMaker, which produces the text through the writer it is given.
 */
#include "cli/OutputTarget.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/WholeFile.hpp"

namespace morvane::cli {

namespace {

constexpr std::string_view descriptorFolder = "/dev/fd/";

// The descriptor a name stands for, without asking the file system: /dev/stdout resolves through
// /proc to the file behind it, which must not be replaced.
std::optional<int> namedDescriptor(std::string_view target) {
    if (target == "-" || target == "/dev/stdout") return STDOUT_FILENO;
    if (target == "/dev/stderr") return STDERR_FILENO;
    if (!target.starts_with(descriptorFolder)) return std::nullopt;
    const std::string_view number = target.substr(descriptorFolder.size());
    int fd = -1;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), fd);
    // The whole rest must be a number: "/dev/fd/3" gives 3, while "/dev/fd/3x" and "/dev/fd/" are
    // treated as paths.
    if (error != std::errc() || end != number.data() + number.size() || fd < 0) return std::nullopt;
    return fd;
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        // write() may accept only part of the text, so the loop offers the remainder again; an
        // interrupted call is simply repeated.
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string failure(const std::string& what, int error) {
    return "cannot write " + what + ": " + std::strerror(error);
}

std::optional<std::string> writeToDescriptor(int fd, const std::string& what,
                                             const PartMaker& fill) {
    if (fill([fd](std::string_view part) { return writeAll(fd, part); })) return std::nullopt;
    // Relies on `fill` leaving errno as the failed write set it.
    return failure(what, errno);
}

// A link to a regular file is followed, so that the file it names is replaced, not the link.
std::optional<std::string> writeToPath(const std::string& target, const PartMaker& fill) {
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        // Only a name that does not exist yet may be created; other errors, such as a folder that
        // may not be searched, are reported.
        if (errno != ENOENT) return failure(target, errno);
        if (writeFileAtomically(target, fill)) return std::nullopt;
        return failure(target, errno);
    }
    if (S_ISREG(info.st_mode)) {
        std::error_code error;
        const auto resolved = std::filesystem::canonical(target, error);
        if (error) return failure(target, error.value());
        if (writeFileAtomically(resolved.string(), fill)) return std::nullopt;
        return failure(target, errno);
    }
    if (S_ISDIR(info.st_mode)) return failure(target, EISDIR);
    // Neither O_CREAT nor O_TRUNC, since what is opened here already exists and is not to be
    // replaced. Opening a FIFO waits until it has a reader.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return failure(target, errno);
    auto written = writeToDescriptor(fd, target, fill);
    // The descriptor is closed in either case, but a close error is reported only when no write
    // failed, so the first cause is kept.
    if (::close(fd) != 0 && !written) written = failure(target, errno);
    return written;
}

}  // namespace

std::optional<std::string> writeOutput(const std::optional<std::string>& target,
                                       const std::string& text) {
    // The whole text counts as a single part, so both overloads share the same choice of route.
    return writeOutput(target, [&text](const PartWriter& write) { return write(text); });
}

std::optional<std::string> writeOutput(const std::optional<std::string>& target,
                                       const PartMaker& fill) {
    if (!target) return writeToDescriptor(STDOUT_FILENO, "the output", fill);
    if (const auto fd = namedDescriptor(*target)) return writeToDescriptor(*fd, *target, fill);
    return writeToPath(*target, fill);
}

}  // namespace morvane::cli
