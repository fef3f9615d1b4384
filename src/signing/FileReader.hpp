#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane {

struct OpenedPath;

// Positioned reads of one regular file, so only the parts that are needed are read.
class FileReader {
  public:
    // Opens a regular file (following links) for reading; absent for anything else. Never
    // blocks on a FIFO or device.
    [[nodiscard]] static std::optional<FileReader> open(const std::string& path);
    // What `path` names, without following a final link, and the opened file when it is a
    // regular file: one open and one stat for both.
    [[nodiscard]] static OpenedPath openUnlessLink(const std::string& path);
    // The same for the entry `name` (one component) of the open folder `folderFd`.
    [[nodiscard]] static OpenedPath openUnlessLinkAt(int folderFd, const std::string& name);
    // What `path` names, links followed, and the opened file when it is a regular file: one open
    // and one stat for both. `unreadable` (or `link`, for a loop of links) also for what can be
    // named but not opened for reading, such as a folder without read permission.
    [[nodiscard]] static OpenedPath openFollowingLinks(const std::string& path);

    FileReader(FileReader&& other) noexcept;
    FileReader& operator=(FileReader&& other) noexcept;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    [[nodiscard]] std::uint64_t size() const { return size_; }
    // Exactly `count` bytes from `offset`; absent when they are not all inside the file, exceed
    // maxReadSize, or cannot be read.
    [[nodiscard]] std::optional<std::vector<std::byte>> read(std::uint64_t offset,
                                                             std::uint64_t count) const;
    // Reads into `buffer` whole; false on a short or failed read.
    [[nodiscard]] bool readInto(std::uint64_t offset, std::byte* buffer, std::size_t count) const;
    // Reads the first `count` bytes (all of a shorter file) now, so that later reads within them,
    // such as of a header and its load commands, are served without another call. Nothing is kept
    // when they cannot be read; the later reads then go to the file as before.
    void keepFront(std::size_t count);

    // Far beyond any real header or signature; keeps a hostile size from exhausting memory.
    static constexpr std::uint64_t maxReadSize = 256u << 20;

  private:
    FileReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    static OpenedPath openedPath(int fd);
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::vector<std::byte> front_;  // the file's first bytes, when kept
};

enum class PathKind { missing, file, link, folder, other, unreadable };

struct OpenedPath {
    PathKind kind = PathKind::unreadable;
    std::optional<FileReader> file;  // for a regular file
};

// The whole regular file at `path` (following links); absent when it cannot be read or is larger
// than `limit`.
[[nodiscard]] std::optional<std::vector<std::byte>> readSmallFile(const std::string& path,
                                                                  std::uint64_t limit);

}  // namespace morvane
