#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "macho/ByteReader.hpp"
#include "signing/FileReader.hpp"
#include "signing/SliceChoice.hpp"

namespace morvane {

// One load command: its type and where its bytes lie among the commands.
struct LoadCommand {
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

// The load commands of a Mach-O image, in order, up to the first one that does not lie inside
// the commands area (a count larger than the area holds is common damage).
struct LoadCommands {
    Endian endian = Endian::little;
    bool wide = false;  // a 64-bit image
    std::vector<std::byte> bytes;
    std::vector<LoadCommand> commands;

    // The whole bytes of `command`.
    [[nodiscard]] ByteView of(const LoadCommand& command) const {
        return ByteView(bytes).subspan(command.offset, command.size);
    }
};

// Reads the header and the load commands of the Mach-O image in `slice`; absent when the header
// is not Mach-O or the stated commands area does not lie inside the slice.
[[nodiscard]] std::optional<LoadCommands> readLoadCommands(const FileReader& file, FileRange slice);

}  // namespace morvane
