#include "macho/ArchReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <string_view>
#include <utility>

#include "macho/MachOFormat.hpp"

namespace morvane {

namespace {

constexpr std::size_t headerReadLimit = 4096;
constexpr std::size_t minimumHeaderSize = 8;
constexpr std::uint32_t maxUniversalEntries = 64;
using namespace macho;

// Ordered by name, so that the names of a universal file are listed in ascending order.
constexpr std::array<std::pair<std::int32_t, std::string_view>, 6> knownCpuTypes = {{
    {0xC, "arm"},
    {0x100000C, "arm64"},
    {0x7, "i386"},
    {0x12, "ppc"},
    {0x1000012, "ppc64"},
    {0x1000007, "x86_64"},
}};
static_assert(std::ranges::is_sorted(knownCpuTypes, {},
                                     [](const auto& known) { return known.second; }));
// A hit holds the names of known types compactly.
static_assert(std::ranges::all_of(knownCpuTypes, [](const auto& known) {
    return std::ranges::find(knownCpuNames, known.second) != knownCpuNames.end();
}));

// The place of a known CPU type in knownCpuTypes.
std::optional<std::size_t> knownIndex(std::int32_t cpuType) {
    for (std::size_t i = 0; i < knownCpuTypes.size(); ++i)
        if (knownCpuTypes[i].first == cpuType) return i;
    return std::nullopt;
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

std::optional<ArchNames> universalArchs(std::span<const std::byte> bytes, bool wideEntries) {
    const auto count = std::min(bigEndianAt(bytes, 4), maxUniversalEntries);
    const auto entrySize = wideEntries ? universalEntrySize64 : universalEntrySize32;
    std::bitset<knownCpuTypes.size()> named;
    std::size_t offset = universalEntriesOffset;
    for (std::uint32_t i = 0; i < count; ++i, offset += entrySize) {
        // Only the CPU type of an entry is read, but an entry must reach 8 bytes in.
        if (bytes.size() < offset + 8) break;
        if (const auto known = knownIndex(static_cast<std::int32_t>(bigEndianAt(bytes, offset))))
            named.set(*known);
    }
    if (named.none()) return std::nullopt;
    ArchNames names;
    for (std::size_t i = 0; i < knownCpuTypes.size(); ++i)
        if (named[i]) names.push_back(knownCpuTypes[i].second);
    return names;
}

}  // namespace

std::string cpuName(std::int32_t cpuType) {
    if (const auto known = knownIndex(cpuType)) return std::string(knownCpuTypes[*known].second);
    return "cpu(" + std::to_string(static_cast<std::uint32_t>(cpuType)) + ")";
}

std::optional<ArchNames> archsFromHeader(std::span<const std::byte> header) {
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
    return ArchNames{cpuName(static_cast<std::int32_t>(cpuType))};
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

std::optional<ArchNames> readArchsAt(int directoryFd, const char* name) {
    return readHeaderAt(directoryFd, name).archs;
}

std::optional<ArchNames> readArchs(const std::string& path) {
    return readArchsAt(AT_FDCWD, path.c_str());
}

}  // namespace morvane
