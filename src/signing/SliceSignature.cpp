#include "signing/SliceSignature.hpp"

#include "macho/MachOFormat.hpp"
#include "signing/CodeSignatureCommand.hpp"

namespace morvane {

std::optional<SliceSignature> readSliceSignature(const std::string& path) {
    auto file = FileReader::open(path);
    if (!file) return std::nullopt;
    return readSliceSignature(std::move(*file));
}

// The header, a universal table and a thin file's load commands mostly lie in the first bytes,
// read with one call.
std::optional<SliceSignature> readSliceSignature(FileReader file) {
    file.keepFront(macho::headerReadLimit);
    const auto slice = chooseSlice(file);
    const auto location = slice ? findCodeSignature(file, *slice) : std::nullopt;
    if (!location) return std::nullopt;
    auto blob = file.read(location->offset, location->size);
    if (!blob) return std::nullopt;
    return SliceSignature{std::move(file), *slice, std::move(*blob)};
}

}  // namespace morvane
