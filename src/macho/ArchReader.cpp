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
#include "macho/MachOHeader.hpp"

namespace morvane {

namespace {

using namespace macho;

// Ordered by name, so that the names of a universal file are listed in ascending order.
constexpr std::array<std::pair<std::uint32_t, std::string_view>, 6> knownCpuTypes = {{
    {cpuTypeArm, "arm"},
    {cpuTypeArm64, "arm64"},
    {cpuTypeI386, "i386"},
    {cpuTypePowerPC, "ppc"},
    {cpuTypePowerPC64, "ppc64"},
    {cpuTypeX86_64, "x86_64"},
}};
static_assert(std::ranges::is_sorted(knownCpuTypes, {},
                                     [](const auto& known) { return known.second; }));
// A hit holds the names of known types compactly.
static_assert(std::ranges::all_of(knownCpuTypes, [](const auto& known) {
    return std::ranges::find(knownCpuNames, known.second) != knownCpuNames.end();
}));

// The place of a known CPU type in knownCpuTypes.
std::optional<std::size_t> knownIndex(std::uint32_t cpuType) {
    for (std::size_t i = 0; i < knownCpuTypes.size(); ++i)
        if (knownCpuTypes[i].first == cpuType) return i;
    return std::nullopt;
}

// A header claiming more entries than are allowed is read as far as the limit; the table ends
// early where the bytes end.
std::optional<ArchNames> universalArchs(const MachOHeader& header) {
    const auto count = std::min(header.storedEntryCount(), maxUniversalEntries);
    std::bitset<knownCpuTypes.size()> named;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto cpuType = header.entryCpuType(i);
        if (!cpuType) break;
        if (const auto known = knownIndex(*cpuType)) named.set(*known);
    }
    if (named.none()) return std::nullopt;
    ArchNames names;
    for (std::size_t i = 0; i < knownCpuTypes.size(); ++i)
        if (named[i]) names.push_back(knownCpuTypes[i].second);
    return names;
}

}  // namespace

std::string cpuName(std::int32_t cpuType) {
    const auto unsignedType = static_cast<std::uint32_t>(cpuType);
    if (const auto known = knownIndex(unsignedType))
        return std::string(knownCpuTypes[*known].second);
    return "cpu(" + std::to_string(unsignedType) + ")";
}

std::optional<ArchNames> archsFromHeader(std::span<const std::byte> bytes) {
    const auto header = MachOHeader::read(bytes);
    if (!header) return std::nullopt;
    if (header->kind() == MachOHeader::Kind::universal) return universalArchs(*header);
    return ArchNames{cpuName(static_cast<std::int32_t>(header->thinCpuType()))};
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
