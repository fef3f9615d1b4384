#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// How the temporary files of writeFileAtomically begin, beside their target.
inline constexpr std::string_view temporaryFilePrefix = ".morvane-write-";

// The whole content of a regular file at `path`, at any length of the path; absent when it
// cannot be read or holds more than `largest` bytes.
[[nodiscard]] std::optional<std::string> readWholeFile(
    const std::string& path, std::uint64_t largest = std::numeric_limits<std::uint64_t>::max());

// Replaces the file at `path` with `bytes` atomically: a new temporary file in the same folder,
// written and flushed to disk, then renamed over the target. On any failure the previous file is
// left as it was, the temporary file is removed and false is returned with errno telling why.
[[nodiscard]] bool writeFileAtomically(const std::string& path, std::string_view bytes);

// Writes one part of a file; false, with errno telling why, when it could not.
using PartWriter = std::function<bool(std::string_view part)>;
// Content made part by part: hands every part to the writer it is given, in order, and returns
// false as soon as the writer does (or when it fails itself, errno set).
using PartMaker = std::function<bool(const PartWriter& write)>;
// The same for content made part by part, which is then never held whole.
[[nodiscard]] bool writeFileAtomically(const std::string& path, const PartMaker& fill);

// A replacement of the file at `path` written ahead of time: its bytes go to a temporary file
// beside the target and are flushed to disk at once, a few of them may be changed later, and only
// `replace` puts the file in the target's place, atomically as writeFileAtomically does. The
// temporary file is removed when the replacement goes without having been made. The target's
// content stays as it is, but the system is told it will not be read again.
class PreparedReplacement {
  public:
    // The bytes are the parts one after the other. Absent, with errno telling why, when the
    // temporary file cannot be written in full.
    [[nodiscard]] static std::unique_ptr<PreparedReplacement> prepare(
        const std::string& path, std::initializer_list<std::string_view> parts);
    ~PreparedReplacement();
    PreparedReplacement(const PreparedReplacement&) = delete;
    PreparedReplacement& operator=(const PreparedReplacement&) = delete;

    // Writes `bytes` over the prepared ones from `offset`, which they must not run past.
    [[nodiscard]] bool overwrite(std::size_t offset, std::string_view bytes);
    // Flushes the changes and renames the file over the target; on failure the target is left as
    // it was and errno tells why. Once only.
    [[nodiscard]] bool replace();

  private:
    PreparedReplacement(std::string path, std::string temporary, int slot, int fd,
                        std::size_t size);

    std::string path_;
    std::string temporary_;
    int slot_;
    int fd_;  // -1 once replaced or failed
    std::size_t size_;
};

// From now on SIGINT, SIGTERM and SIGHUP first remove the temporary files writeFileAtomically is
// writing, then end the process as the signal would have. A signal that is ignored stays so.
void removeTemporariesOnTermination();

// Removes the temporary files writeFileAtomically left in `folder` (a process that was killed)
// whose last change is older than `age`; a younger one may belong to a save still running.
// Touches nothing else; every failure is silent.
void removeStaleTemporaries(const std::string& folder, std::chrono::seconds age);

}  // namespace morvane
