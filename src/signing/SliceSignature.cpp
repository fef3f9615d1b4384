#include "signing/SliceSignature.hpp"

#include "signing/CodeSignatureCommand.hpp"

namespace morvane {

std::optional<SliceSignature> readSliceSignature(const std::string& path) {
    auto file = FileReader::open(path);
    if (!file) return std::nullopt;
    const auto slice = chooseSlice(*file);
    const auto location = slice ? findCodeSignature(*file, *slice) : std::nullopt;
    if (!location) return std::nullopt;
    auto blob = file->read(location->offset, location->size);
    if (!blob) return std::nullopt;
    return SliceSignature{std::move(*file), *slice, std::move(*blob)};
}

}  // namespace morvane
