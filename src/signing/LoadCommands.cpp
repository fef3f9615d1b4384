#include "signing/LoadCommands.hpp"

#include "macho/MachOFormat.hpp"

namespace morvane {

namespace {

constexpr std::uint64_t headerSize32 = 28;
constexpr std::uint64_t headerSize64 = 32;
constexpr std::uint64_t commandCountOffset = 16;
constexpr std::uint64_t commandsSizeOffset = 20;
constexpr std::uint32_t minimumCommandSize = 8;

}  // namespace

std::optional<LoadCommands> readLoadCommands(const FileReader& file, FileRange slice) {
    if (slice.size < headerSize64) return std::nullopt;
    const auto header = file.read(slice.offset, headerSize64);
    if (!header) return std::nullopt;
    const auto magic = readInteger<std::uint32_t>(*header, 0, Endian::little);
    LoadCommands result;
    if (magic == macho::machMagic || magic == macho::machMagic64)
        result.endian = Endian::little;
    else if (magic == macho::machCigam || magic == macho::machCigam64)
        result.endian = Endian::big;
    else
        return std::nullopt;
    result.wide = magic == macho::machMagic64 || magic == macho::machCigam64;
    const auto headerSize = result.wide ? headerSize64 : headerSize32;
    const auto count = readInteger<std::uint32_t>(*header, commandCountOffset, result.endian);
    const auto size = readInteger<std::uint32_t>(*header, commandsSizeOffset, result.endian);
    if (!count || !size || *size > slice.size - headerSize) return std::nullopt;
    auto bytes = file.read(slice.offset + headerSize, *size);
    if (!bytes) return std::nullopt;
    result.bytes = std::move(*bytes);

    std::uint64_t offset = 0;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto type = readInteger<std::uint32_t>(result.bytes, offset, result.endian);
        const auto commandSize =
            readInteger<std::uint32_t>(result.bytes, offset + 4, result.endian);
        if (!type || !commandSize || *commandSize < minimumCommandSize ||
            !bytesAt(result.bytes, offset, *commandSize))
            break;
        result.commands.push_back({*type, offset, *commandSize});
        offset += *commandSize;
    }
    return result;
}

}  // namespace morvane
