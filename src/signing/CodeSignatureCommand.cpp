#include "signing/CodeSignatureCommand.hpp"

#include <cstdint>

#include "macho/MachOFormat.hpp"
#include "signing/ByteReader.hpp"

namespace morvane {

namespace {

constexpr std::uint32_t magic32 = macho::machMagic;
constexpr std::uint32_t magic64 = macho::machMagic64;
constexpr std::uint32_t cigam32 = macho::machCigam;
constexpr std::uint32_t cigam64 = macho::machCigam64;
constexpr std::uint64_t headerSize32 = 28;
constexpr std::uint64_t headerSize64 = 32;
constexpr std::uint64_t commandCountOffset = 16;
constexpr std::uint64_t commandsSizeOffset = 20;
constexpr std::uint32_t loadCommandCodeSignature = 0x1D;
constexpr std::uint32_t minimumCommandSize = 8;
constexpr std::uint32_t linkeditDataCommandSize = 16;

struct Header {
    Endian endian = Endian::little;
    std::uint64_t size = 0;
    std::uint32_t commandCount = 0;
    std::uint32_t commandsSize = 0;
};

std::optional<Header> readHeader(const FileReader& file, FileRange slice) {
    if (slice.size < headerSize64) return std::nullopt;
    const auto bytes = file.read(slice.offset, headerSize64);
    if (!bytes) return std::nullopt;
    const auto magic = readInteger<std::uint32_t>(*bytes, 0, Endian::little);
    Header header;
    if (magic == magic32 || magic == magic64)
        header.endian = Endian::little;
    else if (magic == cigam32 || magic == cigam64)
        header.endian = Endian::big;
    else
        return std::nullopt;
    header.size = (magic == magic64 || magic == cigam64) ? headerSize64 : headerSize32;
    const auto count = readInteger<std::uint32_t>(*bytes, commandCountOffset, header.endian);
    const auto size = readInteger<std::uint32_t>(*bytes, commandsSizeOffset, header.endian);
    if (!count || !size) return std::nullopt;
    header.commandCount = *count;
    header.commandsSize = *size;
    return header;
}

std::optional<FileRange> signatureInCommands(ByteView commands, const Header& header,
                                             FileRange slice) {
    std::uint64_t offset = 0;
    for (std::uint32_t i = 0; i < header.commandCount; ++i) {
        const auto command = readInteger<std::uint32_t>(commands, offset, header.endian);
        const auto commandSize = readInteger<std::uint32_t>(commands, offset + 4, header.endian);
        if (!command || !commandSize || *commandSize < minimumCommandSize ||
            !bytesAt(commands, offset, *commandSize))
            return std::nullopt;
        if (*command == loadCommandCodeSignature) {
            if (*commandSize < linkeditDataCommandSize) return std::nullopt;
            const auto dataOffset = readInteger<std::uint32_t>(commands, offset + 8, header.endian);
            const auto dataSize = readInteger<std::uint32_t>(commands, offset + 12, header.endian);
            if (!dataOffset || !dataSize || *dataOffset > slice.size ||
                *dataSize > slice.size - *dataOffset)
                return std::nullopt;
            return FileRange{slice.offset + *dataOffset, *dataSize};
        }
        offset += *commandSize;
    }
    return std::nullopt;
}

}  // namespace

std::optional<FileRange> findCodeSignature(const FileReader& file, FileRange slice) {
    const auto header = readHeader(file, slice);
    if (!header || header->commandsSize > slice.size - header->size) return std::nullopt;
    const auto commands = file.read(slice.offset + header->size, header->commandsSize);
    if (!commands) return std::nullopt;
    return signatureInCommands(*commands, *header, slice);
}

}  // namespace morvane
