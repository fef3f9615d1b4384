#include "signing/CodeSignatureCommand.hpp"

#include <cstdint>

#include "macho/ByteReader.hpp"
#include "signing/LoadCommands.hpp"

namespace morvane {

namespace {

constexpr std::uint32_t loadCommandCodeSignature = 0x1D;
constexpr std::uint32_t linkeditDataCommandSize = 16;

}  // namespace

std::optional<FileRange> findCodeSignature(const FileReader& file, FileRange slice) {
    const auto commands = readLoadCommands(file, slice);
    if (!commands) return std::nullopt;
    for (const auto& command : commands->commands) {
        if (command.type != loadCommandCodeSignature) continue;
        const auto bytes = commands->of(command);
        if (command.size < linkeditDataCommandSize) return std::nullopt;
        const auto dataOffset = readInteger<std::uint32_t>(bytes, 8, commands->endian);
        const auto dataSize = readInteger<std::uint32_t>(bytes, 12, commands->endian);
        if (!dataOffset || !dataSize || *dataOffset > slice.size ||
            *dataSize > slice.size - *dataOffset)
            return std::nullopt;
        return FileRange{slice.offset + *dataOffset, *dataSize};
    }
    return std::nullopt;
}

}  // namespace morvane
