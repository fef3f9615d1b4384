#include "signing/MachOSection.hpp"

#include <algorithm>
#include <cstdint>

#include "signing/LoadCommands.hpp"

namespace morvane {

namespace {

constexpr std::uint32_t loadCommandSegment = 0x1;
constexpr std::uint32_t loadCommandSegment64 = 0x19;
constexpr std::size_t nameSize = 16;

// Where the fields sit in a segment command and in each of its section headers.
struct SegmentFormat {
    std::uint64_t sectionCountOffset;
    std::uint64_t firstSectionOffset;
    std::uint64_t sectionSize;
    std::uint64_t sizeOffset;  // in a section header
    std::uint64_t fileOffsetOffset;
    bool wideSize;
};

constexpr SegmentFormat segment32{48, 56, 68, 36, 40, false};
constexpr SegmentFormat segment64{64, 72, 80, 40, 48, true};

bool nameIs(ByteView field, std::string_view name) {
    const auto text = std::string_view(reinterpret_cast<const char*>(field.data()), field.size());
    return text.substr(0, text.find('\0')) == name;
}

std::optional<FileRange> sectionIn(ByteView command, Endian endian, const SegmentFormat& format,
                                   std::string_view segment, std::string_view section) {
    const auto segmentName = bytesAt(command, 8, nameSize);
    if (!segmentName || !nameIs(*segmentName, segment)) return std::nullopt;
    const auto count = readInteger<std::uint32_t>(command, format.sectionCountOffset, endian);
    if (!count) return std::nullopt;
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto header = bytesAt(command, format.firstSectionOffset + i * format.sectionSize,
                                    format.sectionSize);
        if (!header) return std::nullopt;
        if (!nameIs(header->first(nameSize), section)) continue;
        std::optional<std::uint64_t> size =
            readInteger<std::uint64_t>(*header, format.sizeOffset, endian);
        if (!format.wideSize) size = readInteger<std::uint32_t>(*header, format.sizeOffset, endian);
        const auto offset = readInteger<std::uint32_t>(*header, format.fileOffsetOffset, endian);
        if (!size || !offset) return std::nullopt;
        return FileRange{*offset, *size};
    }
    return std::nullopt;
}

}  // namespace

std::optional<FileRange> findSection(const FileReader& file, FileRange slice,
                                     std::string_view segment, std::string_view section) {
    const auto commands = readLoadCommands(file, slice);
    if (!commands) return std::nullopt;
    for (const auto& command : commands->commands) {
        if (command.type != loadCommandSegment && command.type != loadCommandSegment64) continue;
        const auto& format = command.type == loadCommandSegment64 ? segment64 : segment32;
        const auto found =
            sectionIn(commands->of(command), commands->endian, format, segment, section);
        if (!found) continue;
        if (found->offset > slice.size || found->size > slice.size - found->offset)
            return std::nullopt;
        return FileRange{slice.offset + found->offset, found->size};
    }
    return std::nullopt;
}

}  // namespace morvane
