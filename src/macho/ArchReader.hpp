#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "model/ArchNames.hpp"

namespace morvane {

// The CPU name of a Mach-O CPU type: "i386", "x86_64", "arm", "arm64", "ppc", "ppc64", or
// "cpu(N)" with N the type read as unsigned.
[[nodiscard]] std::string cpuName(std::int32_t cpuType);

// The architectures named by the first bytes of a file, each once and in ascending order; absent
// when they are not a Mach-O or universal header naming at least one architecture. Never reads
// outside `header`.
[[nodiscard]] std::optional<ArchNames> archsFromHeader(std::span<const std::byte> header);

// What reading the start of a file gave: whether it could be read at all, and if so the
// architectures its header names (absent when it is not Mach-O).
struct HeaderReading {
    bool read = false;
    std::optional<ArchNames> archs;
};

// Reads at most the first 4096 bytes of a regular file, as readArchsAt does, and tells a file
// that was read and is not Mach-O (an empty one included) from one that could not be read.
[[nodiscard]] HeaderReading readHeaderAt(int directoryFd, const char* name);
// The same for a file the caller has opened and confirmed to be a regular file; reads from the
// descriptor's current offset and leaves it open.
[[nodiscard]] HeaderReading readHeaderOf(int fd);

// Reads at most the first 4096 bytes of a regular file and names its architectures. Absent for
// anything that cannot be opened or read, is not a regular file, or is not Mach-O. Never follows
// a symbolic link and never blocks on a FIFO or device. `directoryFd` may be AT_FDCWD.
[[nodiscard]] std::optional<ArchNames> readArchsAt(int directoryFd, const char* name);
[[nodiscard]] std::optional<ArchNames> readArchs(const std::string& path);

}  // namespace morvane
