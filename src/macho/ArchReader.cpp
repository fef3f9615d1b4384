#include "macho/ArchReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "macho/MachOFormat.hpp"

namespace morvane {

namespace {

constexpr std::size_t headerReadLimit = 4096;
constexpr std::size_t minimumHeaderSize = 8;
constexpr std::uint32_t maxUniversalEntries = 64;
using namespace macho;

constexpr std::array<std::pair<std::int32_t, const char*>, 6> knownCpuTypes = {{
    {0x7, "i386"},
    {0xC, "arm"},
    {0x12, "ppc"},
    {0x1000007, "x86_64"},
    {0x100000C, "arm64"},
    {0x1000012, "ppc64"},
}};

const char* knownName(std::int32_t cpuType) {
    for (const auto& [type, name] : knownCpuTypes)
        if (type == cpuType) return name;
    return nullptr;
}

// Callers check that offset + 4 lies inside the bytes.
std::uint32_t bigEndianAt(std::span<const std::byte> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | std::to_integer<std::uint32_t>(bytes[offset + i]);
    return value;
}

std::uint32_t littleEndianAt(std::span<const std::byte> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;)
        value = (value << 8) | std::to_integer<std::uint32_t>(bytes[offset + i]);
    return value;
}

std::optional<ArchSet> universalArchs(std::span<const std::byte> bytes, bool wideEntries) {
    const auto count = std::min(bigEndianAt(bytes, 4), maxUniversalEntries);
    const auto entrySize = wideEntries ? universalEntrySize64 : universalEntrySize32;
    ArchSet names;
    std::size_t offset = universalEntriesOffset;
    for (std::uint32_t i = 0; i < count; ++i, offset += entrySize) {
        // Only the CPU type of an entry is read, but an entry must reach 8 bytes in.
        if (bytes.size() < offset + 8) break;
        if (const char* name = knownName(static_cast<std::int32_t>(bigEndianAt(bytes, offset))))
            names.insert(name);
    }
    if (names.empty()) return std::nullopt;
    return names;
}

}  // namespace

std::string cpuName(std::int32_t cpuType) {
    if (const char* name = knownName(cpuType)) return name;
    return "cpu(" + std::to_string(static_cast<std::uint32_t>(cpuType)) + ")";
}

std::optional<ArchSet> archsFromHeader(std::span<const std::byte> header) {
    if (header.size() < minimumHeaderSize) return std::nullopt;
    const auto big = bigEndianAt(header, 0);
    if (big == fatMagic || big == fatMagic64) return universalArchs(header, big == fatMagic64);
    if (big == fatCigam || big == fatCigam64) return std::nullopt;
    const auto little = littleEndianAt(header, 0);
    std::uint32_t cpuType = 0;
    if (little == machMagic || little == machMagic64)
        cpuType = littleEndianAt(header, 4);
    else if (little == machCigam || little == machCigam64)
        cpuType = bigEndianAt(header, 4);
    else
        return std::nullopt;
    return ArchSet{cpuName(static_cast<std::int32_t>(cpuType))};
}

HeaderReading readHeaderOf(int fd) {
    std::array<std::byte, headerReadLimit> buffer;
    ssize_t got = -1;
    do {
        got = read(fd, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) return {};
    HeaderReading reading;
    reading.read = true;
    reading.archs = archsFromHeader(std::span(buffer.data(), static_cast<std::size_t>(got)));
    return reading;
}

HeaderReading readHeaderAt(int directoryFd, const char* name) {
    const int fd = openat(directoryFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    HeaderReading reading;
    struct stat info {};
    // A FIFO, socket or device opened by a race with the listing is never read.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) reading = readHeaderOf(fd);
    close(fd);
    return reading;
}

std::optional<ArchSet> readArchsAt(int directoryFd, const char* name) {
    return readHeaderAt(directoryFd, name).archs;
}

std::optional<ArchSet> readArchs(const std::string& path) {
    return readArchsAt(AT_FDCWD, path.c_str());
}

}  // namespace morvane
